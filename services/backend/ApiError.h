#pragma once
#include <string>

namespace backend {

// The errorcode of every answer; docs/backend.md lists them with their HTTP status.
enum class ErrorCode : int {
  Ok = 0,
  BadJson = 100,
  MissingMember = 101,
  WrongType = 102,
  BadValue = 103,
  TooManyFields = 104,
  BodyTooLarge = 105,
  UnknownTable = 106,
  UnknownMode = 107,
  BadHttp = 108,         // a NUL in the headers, headers over 32 KiB, a body without Content-Length
  RequestTimeout = 109,  // the request did not arrive whole in time
  MissingSignature = 200,
  UnknownKey = 201,
  BadSignature = 202,
  StaleTimestamp = 203,
  ReplayedNonce = 204,
  MissingToken = 300,
  BadToken = 301,
  WrongPlayer = 302,
  SocialUnavailable = 303,
  NotFound = 400,
  MethodNotAllowed = 401,
  StorageFailure = 500,
  Internal = 501,
  TooManyConnections = 502,
  NoncesUnavailable = 503,  // the shared nonce store (Redis) did not answer
};

struct ApiError {
  int status = 400;
  ErrorCode code = ErrorCode::Ok;
  std::string message;
};

}  // namespace backend

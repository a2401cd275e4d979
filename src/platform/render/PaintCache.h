#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "platform/render/Texture.h"

// Pictures painted in code are slow to paint at their larger sizes (the board is a million pixels
// of wood grain). The first start paints them and keeps the pixels in the user's cache folder; later
// starts read them back. Each file is keyed by its recipe and size: a file with another key, of the
// wrong length or with pixels that do not add up is painted again and replaced, so a bad file
// costs one paint and never the start.
namespace eng::paint_cache {

// The folder the files go in: the one set here, else $KELVARA_CACHE_DIR, else
// $XDG_CACHE_HOME/kelvara, else ~/.cache/kelvara. Empty (no home at all): nothing is cached.
void SetFolder(std::string folder);  // empty: back to the default
std::string Folder();

// The picture `name` of w x h pixels: read from the cache when its file carries this recipe and
// size, else made with paint (given a cleared texture of that name and size) and stored.
// The recipe names everything the picture depends on besides the size.
TextureRef Painted(const std::string& name, int w, int h, std::string_view recipe,
                   const std::function<void(Texture&)>& paint);

// Where that picture's file goes in the current folder (for tests).
std::string FileFor(const std::string& name, int w, int h);

}  // namespace eng::paint_cache

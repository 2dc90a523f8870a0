#pragma once

namespace storage {

// `CONF` `EXT` when the settings hold none: the extensions of the files that
// the page scan lists and that the general settings dialog shows.
inline constexpr char kDefaultExtensions[] =
    "jpg jpe jpeg png wng svg gif bmp swf pdf mpg mpe mpeg avi mid ogg mp3 zip lzh cab rar txt";

}  // namespace storage

#pragma once
// Size and colours of GIF and PCX pictures, for the comment column of a one-column listing.
#include <string>

#include "platform/file.h"

namespace vls::inspect {

// "WxH N colors, GIF vVER[, aspect ratio R.RR]" from a GIF header, or "" when the file is too
// short or does not begin with "GIF". The caller puts the leading blank in front.
std::string GifComment(platform::File& file);

// "WxH N colors,[ ZSoft] vV (encoded|unencoded)" from a PCX header, at most 40 characters, or ""
// when the file is shorter than the header. PCX has no signature, so any 68 bytes give a text.
std::string PcxComment(platform::File& file);

}  // namespace vls::inspect

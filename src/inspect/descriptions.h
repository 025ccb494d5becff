#pragma once
// The kinds of description file a directory may hold: 4DOS "descript.ion" text lines, Norton
// "fileinfo.fi" records and the "FILES.BBS" lists of bulletin boards. The listing loads
// whichever exist per directory, looks up each entry's description, and frees them all when
// the directory is done.
#include "inspect/descriptions_bbs.h"
#include "inspect/descriptions_fourdos.h"
#include "inspect/descriptions_norton.h"

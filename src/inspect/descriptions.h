#pragma once
// The two kinds of description file a directory may hold: 4DOS "descript.ion" text lines and
// Norton "fileinfo.fi" records. The listing loads whichever exist per directory, looks up each
// entry's description, and frees both when the directory is done.
#include "inspect/descriptions_fourdos.h"
#include "inspect/descriptions_norton.h"

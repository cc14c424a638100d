// INI profile functions with the original platform's rules.
//
// Section and key names match case-blind (ASCII) and without surrounding blanks; values
// are trimmed of blanks and of one pair of enclosing quotes; the first matching section
// and key win. Writing creates the file, the section (at the end of the file) and the key
// (at the end of its section) and keeps every other line byte for byte, with the file's
// own line ends (CR-LF in a new file). Bytes are not converted: CP949 stays CP949.
// File names are station paths (see paths.h).
//
// Only regular files are read or written; a FIFO or device in a file's place reads as an
// error and never blocks. A write is a read-modify-write under an exclusive lock that
// every thread and process of the station takes for that file (a lock file in
// <root>/run/ini), so concurrent writers lose nothing; the new text goes to a temporary
// file beside the file that is then renamed into place (temporaries that a killed writer
// left are removed by the next write). Files are made with the station's file mode, and
// a rewrite takes from an older file's mode what the station's file mask forbids.
#pragma once

#include "platform/win_types.h"

namespace platform {}

// Copies the value of [section] key into buf (at most size - 1 bytes and a NUL) and
// returns the bytes copied. A missing key gives `default_value` (trailing blanks cut).
// With section == nullptr, buf receives every section name, each NUL-terminated, with a
// second NUL at the end; with key == nullptr, every key name of the section the same way.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buf,
                               DWORD size, LPCSTR file);

// The value of [section] key as an unsigned integer: leading blanks skipped, an optional
// '-' sign, decimal digits up to the first other character; a value without digits gives
// 0; a missing key gives default_value.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT default_value, LPCSTR file);

// Writes [section] key=value. key == nullptr removes the section, value == nullptr removes
// the key. Returns TRUE on success. A key name that could not be read back (one that
// starts with ';' or '[', or holds '=' or a line break) is refused with FALSE.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);

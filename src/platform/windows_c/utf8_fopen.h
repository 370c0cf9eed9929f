/* Included before the sources of a C library built from source for
   Windows (FreeXL): its fopen takes the UTF-8 names that the program gives
   it, where the C library's own would read them in the ANSI code page. */
#ifndef TALLY_WINDOWS_UTF8_FOPEN_H
#define TALLY_WINDOWS_UTF8_FOPEN_H

#include <stdio.h>

#ifdef __cplusplus
extern "C"
#endif
    FILE*
    tally_fopen_utf8(const char* name, const char* mode);

#define fopen tally_fopen_utf8

#endif

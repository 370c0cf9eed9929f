/* iconv on Windows: the conversions of text in a code page (CP1252,
   CP932, ...) or in UTF-16LE to UTF-8 that the .xls reader and FreeXL ask
   for, made with Windows' own tables (c_library_windows.cpp). UTF-8 is the
   only code it converts to. */
#ifndef TALLY_WINDOWS_ICONV_H
#define TALLY_WINDOWS_ICONV_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* iconv_t;

iconv_t iconv_open(const char* to_code, const char* from_code);
size_t iconv(iconv_t cd, char** in, size_t* in_left, char** out, size_t* out_left);
int iconv_close(iconv_t cd);

#ifdef __cplusplus
}
#endif

#endif

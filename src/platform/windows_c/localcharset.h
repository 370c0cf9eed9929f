/* FreeXL includes this header of GNU libiconv's on Windows; it calls
   nothing of it. */
#ifndef TALLY_WINDOWS_LOCALCHARSET_H
#define TALLY_WINDOWS_LOCALCHARSET_H
#endif

/* iconv for MinGW-w64 over the system's code-page conversion (MultiByteToWideChar and
 * WideCharToMultiByte): enough for FreeXL, which converts whole strings to UTF-8. Names are
 * the usual ones: UTF-8, UTF-16LE/BE, ASCII, CP<number>, GB18030, GBK, GB2312, MacRoman. */
#ifndef QUORVANE_ICONV_H
#define QUORVANE_ICONV_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* iconv_t;

iconv_t iconv_open(const char* tocode, const char* fromcode);
size_t iconv(iconv_t cd, char** inbuf, size_t* inbytesleft, char** outbuf, size_t* outbytesleft);
int iconv_close(iconv_t cd);

#ifdef __cplusplus
}
#endif

#endif

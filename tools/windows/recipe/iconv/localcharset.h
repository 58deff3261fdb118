/* The system's ANSI code page as an iconv name ("CP936" on a Chinese Windows). */
#ifndef QUORVANE_LOCALCHARSET_H
#define QUORVANE_LOCALCHARSET_H

#ifdef __cplusplus
extern "C" {
#endif

const char* locale_charset(void);

#ifdef __cplusplus
}
#endif

#endif

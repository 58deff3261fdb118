/* iconv over the Win32 code-page conversion; see iconv.h. Every conversion goes through
 * UTF-16. A call converts its whole input or nothing: input that ends inside a character
 * is EINVAL, a byte sequence the code page does not define is EILSEQ, too small an output
 * buffer is E2BIG, and in each of these cases nothing is consumed. */
#include "iconv.h"
#include "localcharset.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

enum { cp_utf16le = 1200, cp_utf16be = 1201 };

struct converter {
    UINT from;
    UINT to;
};

static int same_name(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'a' && x <= 'z')
            x = (char)(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = (char)(y - 'a' + 'A');
        if (x != y)
            return 0;
    }
    return *a == *b;
}

static UINT code_page(const char* name) {
    static const struct {
        const char* name;
        UINT page;
    } names[] = {
        {"UTF-8", CP_UTF8},       {"UTF8", CP_UTF8},       {"UTF-16LE", cp_utf16le},
        {"UTF-16BE", cp_utf16be}, {"UCS-2LE", cp_utf16le}, {"ASCII", 20127},
        {"US-ASCII", 20127},      {"GB18030", 54936},      {"GBK", 936},
        {"GB2312", 936},          {"MACROMAN", 10000},     {"ISO-8859-1", 28591},
        {"LATIN1", 28591},        {"BIG5", 950},           {"SHIFT_JIS", 932},
    };
    size_t i;
    char* end;
    unsigned long page;
    if (name == NULL)
        return 0;
    for (i = 0; i < sizeof names / sizeof names[0]; ++i)
        if (same_name(name, names[i].name))
            return names[i].page;
    if ((name[0] == 'C' || name[0] == 'c') && (name[1] == 'P' || name[1] == 'p')) {
        page = strtoul(name + 2, &end, 10);
        if (end != name + 2 && *end == '\0' && page > 0 && page < 65536) {
            /* Excel's CP1361 is Johab, which Windows numbers 1361 as well. */
            if (IsValidCodePage((UINT)page) || page == cp_utf16le || page == cp_utf16be)
                return (UINT)page;
        }
    }
    return 0;
}

iconv_t iconv_open(const char* tocode, const char* fromcode) {
    struct converter* c;
    UINT to = code_page(tocode), from = code_page(fromcode);
    if (to == 0 || from == 0) {
        errno = EINVAL;
        return (iconv_t)-1;
    }
    c = malloc(sizeof *c);
    if (c == NULL) {
        errno = ENOMEM;
        return (iconv_t)-1;
    }
    c->from = from;
    c->to = to;
    return c;
}

int iconv_close(iconv_t cd) {
    if (cd == (iconv_t)-1 || cd == NULL) {
        errno = EBADF;
        return -1;
    }
    free(cd);
    return 0;
}

/* Input to UTF-16 in *wide (malloc'ed), its length in *count; -1 with errno on failure. */
static int to_wide(UINT from, const char* in, size_t size, wchar_t** wide, int* count) {
    size_t i;
    int n;
    if (size > 0x3fffffff) {
        errno = E2BIG;
        return -1;
    }
    if (from == cp_utf16le || from == cp_utf16be) {
        if (size % 2 != 0) {
            errno = EINVAL;
            return -1;
        }
        *count = (int)(size / 2);
        *wide = malloc((size_t)*count * sizeof(wchar_t) + sizeof(wchar_t));
        if (*wide == NULL) {
            errno = ENOMEM;
            return -1;
        }
        for (i = 0; i < (size_t)*count; ++i) {
            unsigned char a = (unsigned char)in[2 * i], b = (unsigned char)in[2 * i + 1];
            (*wide)[i] = from == cp_utf16le ? (wchar_t)(a | (b << 8)) : (wchar_t)(b | (a << 8));
        }
        return 0;
    }
    *count = 0;
    *wide = NULL;
    if (size == 0) {
        *wide = malloc(sizeof(wchar_t));
        return *wide == NULL ? (errno = ENOMEM, -1) : 0;
    }
    /* Code pages that refuse MB_ERR_INVALID_CHARS (ISO-2022 and friends) are not offered. */
    n = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in, (int)size, NULL, 0);
    if (n <= 0) {
        errno = EILSEQ;
        return -1;
    }
    *wide = malloc((size_t)n * sizeof(wchar_t));
    if (*wide == NULL) {
        errno = ENOMEM;
        return -1;
    }
    *count = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in, (int)size, *wide, n);
    if (*count != n) {
        free(*wide);
        errno = EILSEQ;
        return -1;
    }
    return 0;
}

size_t iconv(iconv_t cd, char** inbuf, size_t* inbytesleft, char** outbuf, size_t* outbytesleft) {
    const struct converter* c = cd;
    wchar_t* wide;
    int count, n, i;
    BOOL lossy = FALSE;
    if (cd == (iconv_t)-1 || cd == NULL) {
        errno = EBADF;
        return (size_t)-1;
    }
    /* No shift state to reset: every supported encoding is stateless. */
    if (inbuf == NULL || *inbuf == NULL)
        return 0;
    if (to_wide(c->from, *inbuf, *inbytesleft, &wide, &count) != 0)
        return (size_t)-1;

    if (c->to == cp_utf16le || c->to == cp_utf16be) {
        if ((size_t)count * 2 > *outbytesleft) {
            free(wide);
            errno = E2BIG;
            return (size_t)-1;
        }
        for (i = 0; i < count; ++i) {
            unsigned char lo = (unsigned char)(wide[i] & 0xff), hi = (unsigned char)(wide[i] >> 8);
            (*outbuf)[2 * i] = (char)(c->to == cp_utf16le ? lo : hi);
            (*outbuf)[2 * i + 1] = (char)(c->to == cp_utf16le ? hi : lo);
        }
        n = count * 2;
    } else if (count == 0) {
        n = 0;
    } else {
        /* UTF-8 and GB18030 take no default character; for the others a character they lack
         * is an error, not a question mark. */
        BOOL* used = (c->to == CP_UTF8 || c->to == 54936) ? NULL : &lossy;
        DWORD flags = c->to == CP_UTF8 ? WC_ERR_INVALID_CHARS : 0;
        n = WideCharToMultiByte(c->to, flags, wide, count, NULL, 0, NULL, used);
        if (n <= 0 || lossy) {
            free(wide);
            errno = EILSEQ;
            return (size_t)-1;
        }
        if ((size_t)n > *outbytesleft) {
            free(wide);
            errno = E2BIG;
            return (size_t)-1;
        }
        n = WideCharToMultiByte(c->to, flags, wide, count, *outbuf, n, NULL, NULL);
    }
    free(wide);
    *inbuf += *inbytesleft;
    *inbytesleft = 0;
    *outbuf += n;
    *outbytesleft -= (size_t)n;
    return 0;
}

const char* locale_charset(void) {
    static char name[16];
    snprintf(name, sizeof name, "CP%u", GetACP());
    return name;
}

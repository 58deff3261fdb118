#pragma once

#include <QByteArray>

#include <xlsxwriter.h>

namespace qv {

// Closes the workbook (which writes it) unless it was closed already.
class XlsxBook {
public:
    explicit XlsxBook(const QByteArray& path) : m_book(workbook_new(path.constData())) {}
    ~XlsxBook() {
        if (m_book)
            workbook_close(m_book);
    }
    XlsxBook(const XlsxBook&) = delete;
    XlsxBook& operator=(const XlsxBook&) = delete;
    lxw_workbook* get() const { return m_book; }
    lxw_error close() {
        lxw_workbook* book = m_book;
        m_book = nullptr;
        return workbook_close(book);
    }

private:
    lxw_workbook* m_book;
};

} // namespace qv

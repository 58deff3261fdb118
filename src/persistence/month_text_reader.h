#pragma once

#include "domain/monthly_record.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qv {

// The four summary columns of a monthly row: salary, social_deduct, special_addl,
// other_deduct.
using MonthSummaryColumns = std::array<double, 4>;

// The record a monthly row stands for: its text read as a record when it reads, otherwise
// the flat shape rebuilt from the summary columns, so a damaged text costs detail but never
// the month's totals. An empty text is a row without detail.
MonthlyRecord readStoredMonth(std::string_view text, const MonthSummaryColumns& columns);

// Reads the month texts of a workspace beside the loop that steps through its rows. Stepping
// is one thread's work inside SQLite; reading the texts is as much again and needs nothing
// but the text, so above a few thousand rows helper threads take them in batches while the
// loop goes on. Batches are few and reused: the texts are never all in memory at once. The
// loop never waits for a helper: when every batch is taken it reads the row itself, and at
// the end it reads what no helper has taken.
//
// Every `into` must stay valid and untouched until finish() returns, and must be given to
// add() at most once; a later row for the same record goes to addAfterAll(), which applies
// it after everything added, in call order, as a row-by-row reading would.
class MonthTextReader {
public:
    explicit MonthTextReader(std::size_t expectedRows);
    ~MonthTextReader();
    MonthTextReader(const MonthTextReader&) = delete;
    MonthTextReader& operator=(const MonthTextReader&) = delete;

    void add(MonthlyRecord* into, std::string_view text, const MonthSummaryColumns& columns);
    void addAfterAll(MonthlyRecord* into, std::string_view text,
                     const MonthSummaryColumns& columns);
    // Waits for every record; rethrows what a helper failed with.
    void finish();

private:
    struct Item {
        MonthlyRecord* into = nullptr;
        std::size_t offset = 0;
        std::size_t length = 0;
        MonthSummaryColumns columns{};
    };
    struct Batch {
        std::string bytes;
        std::vector<Item> items;
    };
    struct Late {
        MonthlyRecord* into = nullptr;
        std::string text;
        MonthSummaryColumns columns{};
    };

    static void readBatch(const Batch& batch);
    void hand(std::unique_ptr<Batch> batch);
    void help();
    void stop();

    std::vector<Late> m_late;
    std::unique_ptr<Batch> m_filling;
    std::mutex m_mutex;
    std::condition_variable m_full; // a batch waits for a helper, or the reading ends
    std::deque<std::unique_ptr<Batch>> m_queue;
    std::vector<std::unique_ptr<Batch>> m_free;
    std::size_t m_batchesMade = 0;
    bool m_closing = false;
    std::exception_ptr m_failure;
    std::vector<std::thread> m_helpers;
};

} // namespace qv

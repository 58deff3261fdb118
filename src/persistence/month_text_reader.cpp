#include "persistence/month_text_reader.h"

#include <algorithm>

#include "persistence/record_text.h"

namespace qv {

namespace {

// Below this many rows (4,000 employees) a year's texts are read in a few tens of
// milliseconds, and on a busy machine threads that wait for a core cost more than they save.
constexpr std::size_t kRowsForHelpers = 48000;
constexpr std::size_t kRowsPerBatch = 512;
// Enough batches for every helper to have one while the loop fills the next.
constexpr std::size_t kBatchesPerHelper = 3;

std::size_t helpersFor(std::size_t rows) {
    if (rows < kRowsForHelpers)
        return 0;
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(cores - 1, 0, 3);
}

} // namespace

MonthlyRecord readStoredMonth(std::string_view text, const MonthSummaryColumns& columns) {
    if (!text.empty()) {
        MonthlyRecord record;
        const char* p = text.data();
        if (readCanonicalMonthlyRecordAt(p, text.data() + text.size(), record) &&
            p == text.data() + text.size())
            return record;
        if (auto general = readMonthlyRecordText(text))
            return *general;
    }
    Json flat = Json::object();
    flat["salary"] = columns[0];
    flat["socialDeduct"] = columns[1];
    flat["specialAddl"] = columns[2];
    flat["otherDeduct"] = columns[3];
    return normalizeMonthlyRecord(flat);
}

MonthTextReader::MonthTextReader(std::size_t expectedRows) {
    const std::size_t helpers = helpersFor(expectedRows);
    for (std::size_t i = 0; i < helpers; ++i)
        m_helpers.emplace_back([this] { help(); });
}

MonthTextReader::~MonthTextReader() {
    // Left early (a failed read): the records are dropped with the snapshot, so queued
    // batches need no reading.
    {
        std::lock_guard lock(m_mutex);
        m_queue.clear();
    }
    stop();
}

void MonthTextReader::add(MonthlyRecord* into, std::string_view text,
                          const MonthSummaryColumns& columns) {
    if (m_helpers.empty()) {
        *into = readStoredMonth(text, columns);
        return;
    }
    if (!m_filling) {
        std::unique_lock lock(m_mutex);
        if (!m_free.empty()) {
            m_filling = std::move(m_free.back());
            m_free.pop_back();
        } else if (m_batchesMade < kBatchesPerHelper * m_helpers.size()) {
            ++m_batchesMade;
            m_filling = std::make_unique<Batch>();
            m_filling->items.reserve(kRowsPerBatch);
        } else {
            // Every batch is taken: the helpers are behind (a busy machine), so this row is
            // read here rather than waited for.
            lock.unlock();
            *into = readStoredMonth(text, columns);
            return;
        }
    }
    m_filling->items.push_back({into, m_filling->bytes.size(), text.size(), columns});
    m_filling->bytes.append(text);
    if (m_filling->items.size() >= kRowsPerBatch)
        hand(std::move(m_filling));
}

void MonthTextReader::addAfterAll(MonthlyRecord* into, std::string_view text,
                                  const MonthSummaryColumns& columns) {
    m_late.push_back({into, std::string(text), columns});
}

void MonthTextReader::finish() {
    if (m_filling && !m_filling->items.empty())
        hand(std::move(m_filling));
    // What no helper has taken yet is read here: a helper that is slow to run is not waited
    // for, only one that is reading.
    for (;;) {
        std::unique_ptr<Batch> batch;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty())
                break;
            batch = std::move(m_queue.front());
            m_queue.pop_front();
        }
        readBatch(*batch);
    }
    stop();
    if (m_failure)
        std::rethrow_exception(m_failure);
    for (const Late& late : m_late)
        *late.into = readStoredMonth(late.text, late.columns);
    m_late.clear();
}

void MonthTextReader::readBatch(const Batch& batch) {
    const std::string_view bytes = batch.bytes;
    for (const Item& item : batch.items)
        *item.into = readStoredMonth(bytes.substr(item.offset, item.length), item.columns);
}

void MonthTextReader::hand(std::unique_ptr<Batch> batch) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(batch));
    }
    m_full.notify_one();
}

void MonthTextReader::help() {
    for (;;) {
        std::unique_ptr<Batch> batch;
        {
            std::unique_lock lock(m_mutex);
            m_full.wait(lock, [this] { return m_closing || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            batch = std::move(m_queue.front());
            m_queue.pop_front();
        }
        try {
            readBatch(*batch);
        } catch (...) {
            std::lock_guard lock(m_mutex);
            if (!m_failure)
                m_failure = std::current_exception();
        }
        batch->bytes.clear();
        batch->items.clear();
        std::lock_guard lock(m_mutex);
        m_free.push_back(std::move(batch));
    }
}

void MonthTextReader::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_full.notify_all();
    for (std::thread& helper : m_helpers)
        if (helper.joinable())
            helper.join();
    m_helpers.clear();
}

} // namespace qv

#pragma once

#include <QList>
#include <QtGlobal>

namespace selvenor {

// The caller's walk through a list that the terminal hands out in chunks (attendance records,
// user entries): holds the chunk in hand and says when the next one must be fetched.
//
// The walk is bounded by what the terminal announced when the list was loaded: it hands out at
// most that many items, and only items that keep the list's order and limits (the caller's
// `fits` test). The first item beyond them ends what the walk trusts: the items before it are
// handed out, and then the walk has overrun instead of ending, so a terminal that never ends
// its list cannot keep a caller walking.
template <typename Item> class ChunkedWalk {
public:
    // A new walk through the `announced` items the terminal said the list holds.
    void start(quint32 announced) {
        *this = ChunkedWalk();
        m_active = true;
        m_left = announced;
        m_more = announced > 0;
    }
    void reset() { *this = ChunkedWalk(); }
    bool active() const { return m_active; }
    // The link went while the walk was under way: what is left of the list went with it, and
    // every later step of this walk fails, also on a new session, until a new walk starts.
    void breakOff() { m_broken = m_active; }
    bool broken() const { return m_broken; }
    bool needsFetch() const {
        return m_active && !m_overran && m_index >= m_items.size() && m_more;
    }
    // Takes a chunk. `fits(previous, item)` says whether an item may follow the one before it
    // (null for the first item of the walk); `more` whether the terminal said items remain.
    template <typename Fits> void accept(QList<Item> items, bool more, Fits fits) {
        qsizetype trusted = 0;
        const Item* previous = m_hasLast ? &m_last : nullptr;
        for (const Item& item : items) {
            if (quint32(trusted) >= m_left || !fits(previous, item))
                break;
            previous = &item;
            ++trusted;
        }
        m_overran = trusted < items.size();
        m_left -= quint32(trusted);
        items.resize(trusted);
        m_items = std::move(items);
        m_index = 0;
        m_more = more && !m_items.isEmpty();
    }
    // No further chunk is fetched: the list ends with the chunk in hand.
    void endWithChunkInHand() { m_more = false; }
    // Hands out the next item of the chunk in hand; false when it is used up.
    bool take(Item& item) {
        if (!m_active || m_index >= m_items.size())
            return false;
        item = m_items[m_index++];
        m_last = item;
        m_hasLast = true;
        return true;
    }
    // The trusted items are used up and the terminal sent more than it announced, or an item
    // out of order or beyond the list's end: the walk failed, it did not end.
    bool overran() const { return m_overran && m_index >= m_items.size(); }
    // The item handed out last, which is where the next chunk starts after.
    bool hasLast() const { return m_hasLast; }
    const Item& last() const { return m_last; }

private:
    bool m_active = false;
    QList<Item> m_items;
    qsizetype m_index = 0;
    bool m_more = false;
    bool m_hasLast = false;
    bool m_broken = false;
    bool m_overran = false;
    quint32 m_left = 0; // items the terminal announced and has not handed out yet
    Item m_last{};
};

} // namespace selvenor

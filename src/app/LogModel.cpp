#include "LogModel.h"

#include "LogUnits.h"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <iterator>
#include <utility>

namespace app {

namespace {

constexpr std::u16string_view LineBreak = u"\r\n";

// The largest number of code units a chunk may be asked to hold, so that every paragraph start in a
// chunk of several paragraphs fits its 32 bits.
constexpr std::size_t MostChunkUnits = std::size_t { 1 } << 30;

std::size_t lowestBit(std::size_t value) { return value & (~value + 1); }

// True when `text` lies in `buffer`, which an edit is about to change.
bool within(std::vector<char16_t> const& buffer, std::u16string_view text)
{
    return !text.empty() && !buffer.empty() && std::greater_equal<> {}(text.data(), buffer.data())
        && std::less<> {}(text.data(), buffer.data() + buffer.size());
}

void append(std::vector<char16_t>& buffer, std::u16string_view text)
{
    buffer.insert(buffer.end(), text.begin(), text.end());
}

// Resizes the `count` code units of `buffer` at `at` to `size` code units, to be written, moving
// what follows once.
void resizeAt(std::vector<char16_t>& buffer, std::size_t at, std::size_t count, std::size_t size)
{
    auto const place = buffer.begin() + static_cast<std::ptrdiff_t>(at);
    if (size >= count)
        buffer.insert(place + static_cast<std::ptrdiff_t>(count), size - count, 0);
    else
        buffer.erase(place + static_cast<std::ptrdiff_t>(size), place + static_cast<std::ptrdiff_t>(count));
}

// Frees a buffer's capacity beyond its size (shrink_to_fit) when it exceeds `slack`.
template<typename Buffer> void trim(Buffer& buffer, std::size_t slack)
{
    if (buffer.capacity() > buffer.size() + slack)
        buffer.shrink_to_fit();
}

// Fills chunks with paragraphs: a paragraph goes on in the chunk that holds its start, and a new
// paragraph goes into a new chunk when the current one would then hold more than chunkUnits.
template<typename Chunk> class ChunkBuilder {
public:
    // `first` is the chunk that the first paragraph goes on in; new chunks go into `made`. With
    // `reserve`, a new chunk takes room for a whole chunk at once, for the appends to come.
    ChunkBuilder(Chunk& first, std::vector<Chunk>& made, std::size_t chunkUnits, bool reserve)
        : m_first(first)
        , m_made(made)
        , m_chunkUnits(chunkUnits)
        , m_reserve(reserve)
    {
    }

    // Adds `text` to the end of the last paragraph.
    void extend(std::u16string_view text) { append(current().text, text); }

    // Starts a new paragraph of `head` followed by `tail`.
    void paragraph(std::u16string_view head, std::u16string_view tail = {})
    {
        std::size_t const size = head.size() + tail.size();
        Chunk* chunk = &current();
        if (chunk->units() + size + 2 > m_chunkUnits) {
            trim(chunk->text, chunk->text.size() / 8);
            trim(chunk->starts, chunk->starts.size() / 8);
            chunk = &m_made.emplace_back();
            if (m_reserve)
                chunk->text.reserve(std::max(m_chunkUnits, size));
        }
        chunk->starts.push_back(static_cast<std::uint32_t>(chunk->text.size()));
        append(chunk->text, head);
        append(chunk->text, tail);
    }

private:
    Chunk& current() { return m_made.empty() ? m_first : m_made.back(); }

    Chunk& m_first;
    std::vector<Chunk>& m_made;
    std::size_t m_chunkUnits;
    bool m_reserve;
};

} // namespace

// Inserted text as the model takes it: the lines between its breaks, each a view of the text,
// which is copied only when it lies in a buffer that the edit changes. The first few lines are
// kept in place, so that a typed character or an appended line allocates nothing.
struct LogModel::Lines {
    explicit Lines(std::u16string_view text)
        : m_source(text)
    {
        std::size_t from = 0;
        for (std::size_t at = text.find_first_of(u"\r\n"); at != std::u16string_view::npos;
             at = text.find_first_of(u"\r\n", from)) {
            add({ from, at });
            from = at + (text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n' ? 2 : 1);
        }
        add({ from, text.size() });
    }
    Lines(Lines const&) = delete;
    Lines& operator=(Lines const&) = delete;

    std::size_t breaks() const { return m_count - 1; }
    std::u16string_view line(std::size_t index) const
    {
        Span const span = index < m_few.size() ? m_few[index] : m_more[index - m_few.size()];
        return text().substr(span.from, span.to - span.from);
    }
    // Units without the breaks, and with a break of two units for each.
    std::size_t joinedSize() const { return m_joined; }
    std::size_t units() const { return m_joined + 2 * breaks(); }
    // True when the text lies in `buffer`, which is about to change.
    bool within(std::vector<char16_t> const& buffer) const { return app::within(buffer, text()); }
    void own()
    {
        if (m_storage.empty())
            m_storage.assign(m_source);
    }

private:
    struct Span {
        std::size_t from;
        std::size_t to;
    };
    void add(Span span)
    {
        if (m_count < m_few.size())
            m_few[m_count] = span;
        else
            m_more.push_back(span);
        ++m_count;
        m_joined += span.to - span.from;
    }
    std::u16string_view text() const { return m_storage.empty() ? m_source : std::u16string_view(m_storage); }

    std::u16string_view m_source;
    std::u16string m_storage;
    std::array<Span, 4> m_few {};
    std::vector<Span> m_more;
    std::size_t m_count { 0 };
    std::size_t m_joined { 0 };
};

// The running counts.

void LogModel::ChunkIndex::rebuild(std::vector<Chunk> const& chunks)
{
    m_tree.assign(chunks.size(), {});
    for (std::size_t node = 1; node <= chunks.size(); ++node) {
        Counts& counts = m_tree[node - 1];
        counts.units += chunks[node - 1].units();
        counts.paragraphs += chunks[node - 1].paragraphs();
        std::size_t const parent = node + lowestBit(node);
        if (parent <= chunks.size()) {
            m_tree[parent - 1].units += counts.units;
            m_tree[parent - 1].paragraphs += counts.paragraphs;
        }
    }
}

LogModel::ChunkIndex::Counts LogModel::ChunkIndex::prefix(std::size_t chunks) const
{
    Counts sum;
    for (; chunks > 0; chunks -= lowestBit(chunks)) {
        sum.units += m_tree[chunks - 1].units;
        sum.paragraphs += m_tree[chunks - 1].paragraphs;
    }
    return sum;
}

void LogModel::ChunkIndex::pushBack(Counts counts)
{
    std::size_t const node = m_tree.size() + 1;
    // The new node covers itself and the nodes before it down to its lowest bit.
    Counts const all = prefix(node - 1);
    Counts const outside = prefix(node - lowestBit(node));
    m_tree.push_back(
        { counts.units + all.units - outside.units, counts.paragraphs + all.paragraphs - outside.paragraphs });
}

void LogModel::ChunkIndex::add(std::size_t chunk, std::ptrdiff_t units, std::ptrdiff_t paragraphs)
{
    for (std::size_t node = chunk + 1; node <= m_tree.size(); node += lowestBit(node)) {
        m_tree[node - 1].units += static_cast<std::size_t>(units);
        m_tree[node - 1].paragraphs += static_cast<std::size_t>(paragraphs);
    }
}

template<bool ByUnits> LogModel::ChunkIndex::Found LogModel::ChunkIndex::find(std::size_t count) const
{
    Found found;
    for (std::size_t step = std::bit_floor(m_tree.size()); step > 0; step >>= 1) {
        std::size_t const node = found.chunk + step;
        if (node > m_tree.size())
            continue;
        Counts const& counts = m_tree[node - 1];
        std::size_t const reached
            = ByUnits ? found.before.units + counts.units : found.before.paragraphs + counts.paragraphs;
        if (reached <= count) {
            found.chunk = node;
            found.before.units += counts.units;
            found.before.paragraphs += counts.paragraphs;
        }
    }
    return found;
}

LogModel::ChunkIndex::Found LogModel::ChunkIndex::byUnits(std::size_t count) const { return find<true>(count); }

LogModel::ChunkIndex::Found LogModel::ChunkIndex::byParagraphs(std::size_t count) const { return find<false>(count); }

// Reading.

LogModel::LogModel(std::size_t chunkUnits)
    : m_chunkUnits(std::clamp<std::size_t>(chunkUnits, 4, MostChunkUnits))
    , m_chunks(1)
{
    m_chunks.front().starts.push_back(0);
    m_index.rebuild(m_chunks);
}

std::size_t LogModel::paragraphIn(Chunk const& chunk, std::size_t offsetInChunk)
{
    // The last paragraph that begins at or before the offset.
    std::size_t low = 1;
    std::size_t high = chunk.starts.size();
    while (low < high) {
        std::size_t const middle = low + (high - low) / 2;
        if (offsetIn(chunk, middle) <= offsetInChunk)
            low = middle + 1;
        else
            high = middle;
    }
    return low - 1;
}

LogModel::Paragraph LogModel::locate(std::size_t offset) const
{
    offset = std::min(offset, size());
    ChunkIndex::Found const found = m_index.byUnits(offset);
    Chunk const& chunk = m_chunks[found.chunk];
    std::size_t const local = paragraphIn(chunk, offset - found.before.units);
    std::size_t const index = found.before.paragraphs + local;
    return { index, found.before.units + offsetIn(chunk, local), chunk.paragraph(local), index + 1 == m_paragraphs };
}

LogModel::Paragraph LogModel::paragraphAt(std::size_t index) const
{
    index = std::min(index, m_paragraphs - 1);
    ChunkIndex::Found const found = m_index.byParagraphs(index);
    Chunk const& chunk = m_chunks[found.chunk];
    std::size_t const local = index - found.before.paragraphs;
    return { index, found.before.units + offsetIn(chunk, local), chunk.paragraph(local), index + 1 == m_paragraphs };
}

std::size_t LogModel::paragraphStart(std::size_t index) const
{
    return index < m_paragraphs ? paragraphAt(index).start : size();
}

char16_t LogModel::at(std::size_t offset) const
{
    if (offset >= size())
        return 0;
    Paragraph const found = locate(offset);
    std::size_t const column = offset - found.start;
    if (column < found.text.size())
        return found.text[column];
    return LineBreak[column - found.text.size()];
}

LogModel::Place LogModel::place(std::size_t offset) const
{
    ChunkIndex::Found const found = m_index.byUnits(offset);
    Chunk const& chunk = m_chunks[found.chunk];
    Place place;
    place.chunk = found.chunk;
    place.local = paragraphIn(chunk, offset - found.before.units);
    place.paragraph = found.before.paragraphs + place.local;
    place.column = offset - found.before.units - offsetIn(chunk, place.local);
    place.inChunk = chunk.starts[place.local] + place.column;
    return place;
}

template<typename Piece> void LogModel::forEachPiece(std::size_t from, std::size_t to, Piece&& piece) const
{
    from = std::min(from, size());
    std::size_t left = std::min(std::max(from, to), size()) - from;
    if (left == 0)
        return;
    ChunkIndex::Found const found = m_index.byUnits(from);
    std::size_t chunk = found.chunk;
    std::size_t local = paragraphIn(m_chunks[chunk], from - found.before.units);
    std::size_t column = from - found.before.units - offsetIn(m_chunks[chunk], local);
    while (left > 0) {
        std::u16string_view const text = m_chunks[chunk].paragraph(local);
        if (column < text.size()) {
            std::size_t const taken = std::min(left, text.size() - column);
            piece(text.substr(column, taken));
            left -= taken;
            column += taken;
        }
        if (left == 0)
            break;
        std::size_t const inBreak = column - text.size();
        std::size_t const taken = std::min(left, LineBreak.size() - inBreak);
        piece(LineBreak.substr(inBreak, taken));
        left -= taken;
        column = 0;
        if (++local == m_chunks[chunk].paragraphs()) {
            ++chunk;
            local = 0;
        }
    }
}

std::size_t LogModel::copy(std::size_t from, std::size_t to, char16_t* out) const
{
    std::size_t written = 0;
    forEachPiece(from, to, [&](std::u16string_view piece) {
        std::ranges::copy(piece, out + written);
        written += piece.size();
    });
    return written;
}

std::u16string LogModel::text(std::size_t from, std::size_t to) const
{
    std::u16string text;
    from = std::min(from, size());
    text.reserve(std::min(std::max(from, to), size()) - from);
    forEachPiece(from, to, [&](std::u16string_view piece) { text.append(piece); });
    return text;
}

// Editing.

LogModel::Change LogModel::replace(std::size_t from, std::size_t to, std::u16string_view text, bool undoable)
{
    from = std::min(from, size());
    to = std::min(to, size());
    if (from > to)
        std::swap(from, to);
    from = characterStart(*this, from);
    if (characterStart(*this, to) != to)
        to = nextCharacter(*this, to);
    if (from == to && text.empty()) {
        m_selection = { from, from };
        return { paragraphOf(from), 0, 0 };
    }
    std::u16string removed;
    if (undoable)
        removed = this->text(from, to);
    Lines lines(text);
    Change const change = edit(from, to, lines);
    std::size_t const inserted = lines.units();
    if (undoable) {
        recordUndo(from, std::move(removed), inserted);
    } else {
        m_undo.reset();
        m_undoSealed = false;
    }
    m_selection = { from + inserted, from + inserted };
    ++m_revision;
    return change;
}

LogModel::Change LogModel::append(std::u16string_view text)
{
    std::size_t const end = size();
    if (text.empty()) {
        m_selection = { end, end };
        return { m_paragraphs - 1, 0, 0 };
    }
    Lines lines(text);
    if (lines.within(m_chunks.back().text))
        lines.own();
    std::size_t const last = m_paragraphs - 1;
    std::size_t const lastChunk = m_chunks.size() - 1;
    Chunk& tail = m_chunks.back();
    std::size_t const units = tail.units();
    std::size_t const paragraphs = tail.paragraphs();
    std::size_t const lastLength = tail.paragraph(tail.paragraphs() - 1).size();

    std::vector<Chunk> made;
    ChunkBuilder<Chunk> builder(tail, made, m_chunkUnits, true);
    builder.extend(lines.line(0));
    for (std::size_t line = 1; line <= lines.breaks(); ++line)
        builder.paragraph(lines.line(line));
    m_index.add(lastChunk, static_cast<std::ptrdiff_t>(tail.units() - units),
        static_cast<std::ptrdiff_t>(tail.paragraphs() - paragraphs));
    for (Chunk& chunk : made) {
        m_index.pushBack({ chunk.units(), chunk.paragraphs() });
        m_chunks.push_back(std::move(chunk));
    }

    m_units += lines.units();
    m_paragraphs += lines.breaks();
    m_undo.reset();
    m_undoSealed = false;
    m_selection = { size(), size() };
    ++m_revision;
    Place atEnd;
    atEnd.paragraph = last;
    atEnd.column = lastLength;
    return changeOf(atEnd, lastLength, atEnd, lastLength, lines);
}

LogModel::Change LogModel::changeOf(
    Place const& head, std::size_t headLength, Place const& tail, std::size_t tailLength, Lines const& lines)
{
    // The paragraphs from the edit's first to its last are replaced by one more than the breaks
    // inserted, but for a paragraph at either edge that keeps its text and its break: the first
    // when the edit begins at its end and the inserted text begins with a break (or, inserting no
    // break, the edit takes out only what follows it), the last when the edit ends at its start
    // and the inserted text ends with a break (or, inserting no break, begins at a start).
    std::size_t const breaks = lines.breaks();
    bool const headKept
        = head.column == headLength && lines.line(0).empty() && (breaks > 0 || tail.column == tailLength);
    bool const tailKept = tail.column == 0 && lines.line(breaks).empty() && (breaks > 0 || head.column == 0);
    Change change { head.paragraph, tail.paragraph - head.paragraph + 1, breaks + 1 };
    if (headKept)
        change = { change.first + 1, change.removed - 1, change.inserted - 1 };
    if (tailKept && change.removed > 0 && change.inserted > 0)
        change = { change.first, change.removed - 1, change.inserted - 1 };
    return change;
}

LogModel::Change LogModel::edit(std::size_t from, std::size_t to, Lines& lines)
{
    Place const head = place(from);
    Place const tail = place(to);
    for (std::size_t chunk = head.chunk; chunk <= tail.chunk; ++chunk) {
        if (lines.within(m_chunks[chunk].text)) {
            lines.own();
            break;
        }
    }
    std::size_t const joined = lines.joinedSize();
    std::size_t const breaks = lines.breaks();
    std::size_t const removedParagraphs = tail.paragraph - head.paragraph;

    Change const change = changeOf(head, m_chunks[head.chunk].paragraph(head.local).size(), tail,
        m_chunks[tail.chunk].paragraph(tail.local).size(), lines);

    Chunk& first = m_chunks[head.chunk];
    std::size_t const cut = tail.inChunk - head.inChunk;
    std::size_t const sizeInPlace = first.text.size() - cut + joined;
    std::size_t const paragraphsInPlace = first.paragraphs() - removedParagraphs + breaks;
    if (head.chunk == tail.chunk
        && (paragraphsInPlace == 1 || sizeInPlace + 2 * paragraphsInPlace <= 2 * m_chunkUnits)) {
        // The edit stays within one chunk, which stays of a fair size: changed where it is.
        std::size_t const units = first.units();
        std::size_t const paragraphs = first.paragraphs();
        resizeAt(first.text, head.inChunk, cut, joined);
        auto const shift = static_cast<std::uint32_t>(joined - cut);
        for (std::size_t local = tail.local + 1; local < first.starts.size(); ++local)
            first.starts[local] += shift;
        auto const kept = static_cast<std::ptrdiff_t>(head.local + 1);
        first.starts.erase(
            first.starts.begin() + kept, first.starts.begin() + kept + static_cast<std::ptrdiff_t>(removedParagraphs));
        first.starts.insert(first.starts.begin() + kept, breaks, 0);
        std::size_t at = head.inChunk;
        for (std::size_t line = 0; line <= breaks; ++line) {
            if (line > 0)
                first.starts[head.local + line] = static_cast<std::uint32_t>(at);
            std::u16string_view const text = lines.line(line);
            std::ranges::copy(text, first.text.begin() + static_cast<std::ptrdiff_t>(at));
            at += text.size();
        }
        trim(first.text, std::max(first.text.size(), 2 * m_chunkUnits));
        m_index.add(head.chunk, static_cast<std::ptrdiff_t>(first.units() - units),
            static_cast<std::ptrdiff_t>(first.paragraphs() - paragraphs));
        if (mergeSmall(head.chunk))
            m_index.rebuild(m_chunks);
    } else {
        // The chunks from the first to the last the edit touches are made again: the first cut
        // at the edit, the inserted lines, then the rest of the last, in chunks of a fair size.
        Chunk aside;
        Chunk const* rest = &m_chunks[tail.chunk];
        std::size_t restLocal = tail.local;
        std::size_t restColumn = tail.column;
        if (head.chunk == tail.chunk) {
            aside.text.assign(first.text.begin() + static_cast<std::ptrdiff_t>(tail.inChunk), first.text.end());
            for (std::size_t local = tail.local; local < first.starts.size(); ++local)
                aside.starts.push_back(
                    local == tail.local ? 0 : static_cast<std::uint32_t>(first.starts[local] - tail.inChunk));
            rest = &aside;
            restLocal = 0;
            restColumn = 0;
        }
        first.text.resize(head.inChunk);
        first.starts.resize(head.local + 1);

        std::vector<Chunk> made;
        ChunkBuilder<Chunk> builder(first, made, m_chunkUnits, false);
        std::u16string_view const suffix = rest->paragraph(restLocal).substr(restColumn);
        builder.extend(lines.line(0));
        if (breaks == 0)
            builder.extend(suffix);
        for (std::size_t line = 1; line <= breaks; ++line)
            builder.paragraph(lines.line(line), line == breaks ? suffix : std::u16string_view());
        for (std::size_t local = restLocal + 1; local < rest->paragraphs(); ++local)
            builder.paragraph(rest->paragraph(local));

        trim(first.text, first.text.size() / 8);
        for (Chunk& chunk : made)
            trim(chunk.text, chunk.text.size() / 8);
        auto const after = m_chunks.begin() + static_cast<std::ptrdiff_t>(head.chunk + 1);
        m_chunks.erase(after, after + static_cast<std::ptrdiff_t>(tail.chunk - head.chunk));
        m_chunks.insert(m_chunks.begin() + static_cast<std::ptrdiff_t>(head.chunk + 1),
            std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
        mergeSmall(head.chunk + made.size());
        if (!made.empty())
            mergeSmall(head.chunk);
        m_index.rebuild(m_chunks);
    }
    m_units = m_units - (to - from) + lines.units();
    m_paragraphs = m_paragraphs - removedParagraphs + breaks;
    return change;
}

bool LogModel::mergeSmall(std::size_t index)
{
    if (m_chunks.size() < 2 || m_chunks[index].units() >= m_chunkUnits / 4)
        return false;
    auto const merge = [this](std::size_t into) {
        Chunk& target = m_chunks[into];
        Chunk const& next = m_chunks[into + 1];
        std::size_t const offset = target.text.size();
        target.text.insert(target.text.end(), next.text.begin(), next.text.end());
        for (std::uint32_t const start : next.starts)
            target.starts.push_back(static_cast<std::uint32_t>(offset + start));
        m_chunks.erase(m_chunks.begin() + static_cast<std::ptrdiff_t>(into + 1));
    };
    // Into the chunk before it, which copies the small one, or else the next one into it.
    if (index > 0 && m_chunks[index - 1].units() + m_chunks[index].units() <= m_chunkUnits) {
        merge(index - 1);
        return true;
    }
    if (index + 1 < m_chunks.size() && m_chunks[index].units() + m_chunks[index + 1].units() <= m_chunkUnits) {
        merge(index);
        return true;
    }
    return false;
}

void LogModel::clear() { release(); }

std::shared_ptr<void> LogModel::release()
{
    auto released = std::make_shared<std::vector<Chunk>>(1);
    released->front().starts.push_back(0);
    m_chunks.swap(*released);
    m_index.clear();
    m_index.rebuild(m_chunks);
    m_units = 2;
    m_paragraphs = 1;
    m_selection = {};
    m_undo.reset();
    m_undoSealed = false;
    ++m_revision;
    return released;
}

void LogModel::setSelection(std::size_t anchor, std::size_t caret)
{
    m_selection = { characterStart(*this, anchor), characterStart(*this, caret) };
}

// Undo.

void LogModel::recordUndo(std::size_t at, std::u16string removed, std::size_t inserted)
{
    if (m_undo && !m_undoSealed) {
        UndoStep& last = *m_undo;
        // Typing on where the last insertion ended.
        if (removed.empty() && inserted > 0 && last.inserted > 0 && last.at + last.inserted == at) {
            last.inserted += inserted;
            return;
        }
        if (inserted == 0 && last.inserted == 0 && !removed.empty()) {
            // Backspace before the last deletion.
            if (at + removed.size() == last.at) {
                last.removed.insert(0, removed);
                last.at = at;
                return;
            }
            // Delete where it was.
            if (at == last.at) {
                last.removed += removed;
                return;
            }
        }
    }
    m_undo = UndoStep { at, std::move(removed), inserted };
    m_undoSealed = false;
}

LogModel::Change LogModel::undo()
{
    if (!m_undo)
        return {};
    UndoStep step = std::move(*m_undo);
    std::size_t const from = std::min(step.at, size());
    std::size_t const to = std::min(from + step.inserted, size());
    std::u16string taken = text(from, to);
    Lines lines(step.removed);
    Change const change = edit(from, to, lines);
    std::size_t const restored = lines.units();
    // The reversal is the edit to undo next, a step of its own.
    m_undo = UndoStep { from, std::move(taken), restored };
    m_undoSealed = true;
    m_selection = { from, from + restored };
    ++m_revision;
    return change;
}

} // namespace app

#pragma once

// The log's text as the Windows log keeps it: paragraphs of UTF-16 code units, with the caret, the
// selection and one level of undo, at a cost that follows what an edit touches rather than how
// much the log holds. Offsets are UTF-16 code units of the whole text as WM_GETTEXT returns it:
// each paragraph but the last ends with a line break, counted as CR LF (2 code units).
//
// The text never holds a CR or an LF of its own: in inserted text every CR LF, lone CR and lone LF
// becomes a paragraph break. A character is one code unit, or two for a surrogate pair or a CR LF;
// edits and the selection never split one.
//
// The paragraphs lie in chunks, each a run of whole consecutive paragraphs in one buffer with
// where each begins; an index of running counts over the chunks (a Fenwick tree of their units
// and paragraphs) finds the chunk of an offset or of a paragraph in logarithmic time. Appending
// costs the length of what is appended; any other edit that plus the logarithm of the log's
// size and one chunk's units (a chunk holds some 32 Ki units, or one longer paragraph), but
// when chunks split or merge, which rebuilds the index over the chunks. Clear frees a couple of
// blocks a chunk.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

class LogModel {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    // How many units (breaks counted) a chunk holds before the next paragraph goes into a chunk of
    // its own. Tests give the model small chunks to cross their bounds with short texts.
    static constexpr std::size_t DefaultChunkUnits = 32768;

    // Which paragraphs an edit replaced: [first, first + removed) before it, [first, first +
    // inserted) after it. Paragraphs whose text and break did not change at either edge of the
    // edit are left out, so that appending a line gives {last + 1, 0, 1} and deleting whole lines
    // {first, n, 0}; the paragraphs after the replaced ones are the same, renumbered.
    struct Change {
        std::size_t first { 0 };
        std::size_t removed { 0 };
        std::size_t inserted { 0 };
        bool operator==(Change const&) const = default;
    };

    // The selection: from its anchor, where it began, to the caret. Empty when they meet.
    struct Selection {
        std::size_t anchor { 0 };
        std::size_t caret { 0 };
        std::size_t start() const { return anchor < caret ? anchor : caret; }
        std::size_t end() const { return anchor < caret ? caret : anchor; }
        bool empty() const { return anchor == caret; }
        bool operator==(Selection const&) const = default;
    };

    // A paragraph found by an offset or by its index: its index, where it begins, its text
    // without its break (valid until the next change), and whether it is the last, which has no
    // break.
    struct Paragraph {
        std::size_t index { 0 };
        std::size_t start { 0 };
        std::u16string_view text;
        bool last { true };
        // Where its text ends, before its break.
        std::size_t end() const { return start + text.size(); }
    };

    explicit LogModel(std::size_t chunkUnits = DefaultChunkUnits);

    // Units of the whole text, breaks included.
    std::size_t size() const { return m_units - 2; }
    bool empty() const { return size() == 0; }
    // At least 1: an empty text is one empty paragraph.
    std::size_t paragraphCount() const { return m_paragraphs; }
    // The paragraph that holds `offset`; an offset inside or at a break belongs to the paragraph
    // that the break ends, and size() or more to the last one.
    std::size_t paragraphOf(std::size_t offset) const { return locate(offset).index; }
    // Where paragraph `index` begins; size() past the last one.
    std::size_t paragraphStart(std::size_t index) const;
    // The text of paragraph `index` without its break, contiguous, valid until the next change;
    // empty past the last one.
    std::u16string_view paragraph(std::size_t index) const
    {
        return index < m_paragraphs ? paragraphAt(index).text : std::u16string_view();
    }
    // paragraphOf and paragraph in one lookup.
    Paragraph locate(std::size_t offset) const;
    // The paragraph `index`, clamped to the last one.
    Paragraph paragraphAt(std::size_t index) const;
    // The unit at `offset`: CR or LF for a break, 0 at size() or past it.
    char16_t at(std::size_t offset) const;
    // Writes the code units of [from, to), clamped to the text, into `out`, breaks as CR LF, and
    // returns how many it wrote. They are copied as they are: a bound may fall inside a character.
    std::size_t copy(std::size_t from, std::size_t to, char16_t* out) const;
    std::u16string text(std::size_t from = 0, std::size_t to = npos) const;

    // Replaces [from, to) with `text`. Each bound is clamped to the text and moved out of a CR LF
    // or a surrogate pair it falls inside, to the bounds of that character; bounds given the wrong
    // way round are swapped. The selection is then empty at the end of the inserted text, as
    // EM_REPLACESEL leaves it. An undoable edit can be undone; any other forgets the undo.
    // Replacing nothing with nothing changes nothing but the selection. `text` may be a view of
    // this model's own text.
    Change replace(std::size_t from, std::size_t to, std::u16string_view text, bool undoable = false);
    // Adds `text` at the very end, as replace(size(), size(), text) does, in time that follows
    // the length of `text` alone.
    Change append(std::u16string_view text);
    // Empties the text, leaving one empty paragraph, the selection at 0 and no undo, and gives
    // the memory back.
    void clear();
    // Empties the text as clear() does, but hands what the text held over to the caller, to free
    // where that keeps nothing waiting: a million lines are some 300 MB in thousands of blocks.
    std::shared_ptr<void> release();

    Selection selection() const { return m_selection; }
    // Sets the selection, each end clamped to the text and moved back to where its character
    // begins.
    void setSelection(std::size_t anchor, std::size_t caret);

    // One level of undo, as the system's edit control has it: undo() reverses the last undoable
    // edit and selects what it put back, and the reversal becomes the edit to undo, so a second
    // undo() redoes. Typed text that goes on where the last undoable insertion ended is one step
    // with it, as is a deletion that goes on where the last undoable deletion was (Backspace
    // before it, Delete at it); endUndoStep() makes the next edit a step of its own (a paste, or
    // typing after the caret was moved). Undo with nothing to undo changes nothing: {0, 0, 0}.
    bool canUndo() const { return m_undo.has_value(); }
    Change undo();
    void endUndoStep() { m_undoSealed = true; }
    // Forgets the edit to undo (EM_EMPTYUNDOBUFFER).
    void forgetUndo()
    {
        m_undo.reset();
        m_undoSealed = false;
    }

    // Grows with every change of the text.
    std::uint64_t revision() const { return m_revision; }

private:
    // A run of whole consecutive paragraphs: their text one after another, without breaks, and
    // where each begins in it (the first at 0). Its units count a break after each paragraph,
    // the last paragraph of the log's too; size() leaves that one out.
    // A vector rather than a string: its buffer stays where it is when the chunk moves, so a view
    // of a chunk's text outlives a change to the list of chunks.
    struct Chunk {
        std::vector<char16_t> text;
        std::vector<std::uint32_t> starts;
        std::size_t paragraphs() const { return starts.size(); }
        std::size_t units() const { return text.size() + 2 * starts.size(); }
        std::size_t paragraphEnd(std::size_t local) const
        {
            return local + 1 < starts.size() ? starts[local + 1] : text.size();
        }
        std::u16string_view paragraph(std::size_t local) const
        {
            return { text.data() + starts[local], paragraphEnd(local) - starts[local] };
        }
    };

    // Running counts of the chunks' units and paragraphs: a Fenwick tree, 1-based inside.
    class ChunkIndex {
    public:
        struct Counts {
            std::size_t units { 0 };
            std::size_t paragraphs { 0 };
        };
        // A chunk found by a count: its index and the counts of the chunks before it.
        struct Found {
            std::size_t chunk { 0 };
            Counts before;
        };
        void rebuild(std::vector<Chunk> const& chunks);
        void pushBack(Counts counts);
        void add(std::size_t chunk, std::ptrdiff_t units, std::ptrdiff_t paragraphs);
        // The chunk in which the running count of units, or of paragraphs, first passes `count`.
        Found byUnits(std::size_t count) const;
        Found byParagraphs(std::size_t count) const;
        void clear() { std::vector<Counts>().swap(m_tree); }

    private:
        Counts prefix(std::size_t chunks) const;
        template<bool ByUnits> Found find(std::size_t count) const;
        std::vector<Counts> m_tree;
    };

    // A bound of an edit: the chunk, the paragraph in it, and the unit in the chunk's text.
    struct Place {
        std::size_t chunk { 0 };
        std::size_t local { 0 };
        std::size_t paragraph { 0 };
        std::size_t column { 0 };
        std::size_t inChunk { 0 };
    };
    // The place of `offset`, which is at most size() and not inside a break.
    Place place(std::size_t offset) const;
    static std::size_t paragraphIn(Chunk const& chunk, std::size_t offsetInChunk);
    static std::size_t offsetIn(Chunk const& chunk, std::size_t local) { return chunk.starts[local] + 2 * local; }

    // Inserted text split at its breaks (LogModel.cpp).
    struct Lines;
    // Replaces [from, to), both character boundaries, with `lines`; the undo, the selection and
    // the revision are the caller's.
    Change edit(std::size_t from, std::size_t to, Lines& lines);
    // What an edit from `head` to `tail`, paragraphs of `headLength` and `tailLength` units,
    // that inserts `lines`, replaces.
    static Change changeOf(
        Place const& head, std::size_t headLength, Place const& tail, std::size_t tailLength, Lines const& lines);
    // Merges chunk `index` with a neighbour when it has become small; true when it did.
    bool mergeSmall(std::size_t index);
    // Calls `piece` with the text of [from, to) piece by piece, breaks as u"\r\n".
    template<typename Piece> void forEachPiece(std::size_t from, std::size_t to, Piece&& piece) const;
    void recordUndo(std::size_t at, std::u16string removed, std::size_t inserted);

    struct UndoStep {
        // [at, at + inserted) holds what the edit put in; `removed` is what it took out.
        std::size_t at { 0 };
        std::u16string removed;
        std::size_t inserted { 0 };
    };

    std::size_t m_chunkUnits;
    std::vector<Chunk> m_chunks;
    ChunkIndex m_index;
    // Units of every chunk, a break counted after the last paragraph too.
    std::size_t m_units { 2 };
    std::size_t m_paragraphs { 1 };
    Selection m_selection;
    std::uint64_t m_revision { 0 };
    std::optional<UndoStep> m_undo;
    bool m_undoSealed { false };
};

} // namespace app

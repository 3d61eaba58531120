#include "LogView.h"

#include "Codec.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <utility>

// Marks the first block once a line was written into it, so that an empty first line counts.
static constexpr int kLineWritten = 1;

static constexpr QChar kLineEnd = QChar::ParagraphSeparator;

bool LogHasLines(const QPlainTextEdit* log) {
    const QTextDocument* document = log->document();
    return !document->isEmpty() || document->firstBlock().userState() == kLineWritten;
}

// Laying out a line of megabytes holds the window for minutes, so a long text is cut, never
// inside a double-byte character.
AnsiString CutText(const AnsiString& text, size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    size_t length = 0;
    for (;;) {
        const bool pair =
            IsGbkLeadByte(static_cast<unsigned char>(text[length])) && length + 1 < text.size();
        const size_t next = length + (pair ? 2 : 1);
        if (next > maxBytes)
            break;
        length = next;
    }
    return text.substr(0, length) + "…";
}

QString ShownText(const AnsiString& text, size_t maxBytes) {
    return ToQString(CutText(text, maxBytes));
}

// The entries that came since the event loop last turned, as the lines they make, waiting to go
// into the log in one edit when it turns again. Every entry laid out on its own costs as much as
// all its lines, tens of thousands of them, however few stay; so the lines that the log's bounds
// would drop at once are dropped here, before anything is laid out.
class TWaitingLogLines : public QObject {
    Q_OBJECT

public:
    explicit TWaitingLogLines(QPlainTextEdit* log) : QObject(log), FLog(log) {}

    void Add(const QString& entry) {
        if (!FFlushQueued) {
            FFlushQueued = true;
            QMetaObject::invokeMethod(
                this, [this] { FlushLogEntries(FLog); }, Qt::QueuedConnection);
        }
        QString lines = entry;
        lines.replace(QStringLiteral("\r\n"), kLineEnd).replace(u'\r', kLineEnd);
        lines.replace(u'\n', kLineEnd);
        if (FCount > 0)
            FLines += kLineEnd;
        FLines += lines;
        FCount += static_cast<int>(lines.count(kLineEnd)) + 1;
        // At either bound, no line that the log holds now would stay beside these.
        if (FCount >= LogLinesMax || Characters() >= LogCharactersMax)
            FReplaceLog = true;
        DropOldestLines();
    }
    bool IsEmpty() const { return FCount == 0; }
    bool ReplacesLog() const { return FReplaceLog; }
    // The lines, separated by paragraph separators; none wait afterwards.
    QString Take() {
        FCount = 0;
        FReplaceLog = false;
        FFlushQueued = false;
        return std::exchange(FLines, QString());
    }

private:
    // As the log counts them: every line with its end.
    qsizetype Characters() const { return FLines.size() + 1; }
    // Whole lines go from the top while the lines pass either bound; the newest stays.
    void DropOldestLines() {
        qsizetype cut = 0;
        int dropped = 0;
        while (FCount - dropped > 1 &&
               (FCount - dropped > LogLinesMax || Characters() - cut > LogCharactersMax)) {
            cut = FLines.indexOf(kLineEnd, cut) + 1;
            ++dropped;
        }
        FLines.remove(0, cut);
        FCount -= dropped;
    }

    QPlainTextEdit* const FLog;
    QString FLines;
    int FCount = 0;
    bool FReplaceLog = false;
    bool FFlushQueued = false;
};

static TWaitingLogLines* WaitingLines(QPlainTextEdit* log) {
    return log->findChild<TWaitingLogLines*>(QString(), Qt::FindDirectChildrenOnly);
}

// Whole lines go from the top until the log is within its characters; the newest stays.
static void DropOldestCharacters(QTextDocument* document) {
    int excess = document->characterCount() - LogCharactersMax;
    if (excess <= 0)
        return;
    QTextBlock block = document->firstBlock();
    for (; excess > 0 && block != document->lastBlock(); block = block.next())
        excess -= block.length();
    QTextCursor cursor(document);
    cursor.setPosition(block.position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void AppendLogEntry(QPlainTextEdit* log, const AnsiString& entry) {
    if (!log)
        return;
    TWaitingLogLines* waiting = WaitingLines(log);
    if (!waiting)
        waiting = new TWaitingLogLines(log);
    waiting->Add(ShownText(entry, LogEntryShownMax));
}

void FlushLogEntries(QPlainTextEdit* log) {
    TWaitingLogLines* waiting = WaitingLines(log);
    if (!waiting || waiting->IsEmpty())
        return;
    const bool replaceLog = waiting->ReplacesLog();
    QString lines = waiting->Take();
    if (log->maximumBlockCount() != LogLinesMax)
        log->setMaximumBlockCount(LogLinesMax); // the editor drops the oldest lines itself
    // Replacing the text in place would keep the old text's memory.
    if (replaceLog)
        log->clear();
    QTextDocument* document = log->document();
    if (document->isEmpty() && LogHasLines(log))
        lines.prepend(kLineEnd); // below an empty first line, not into it
    // One edit: the editor's own append scrolls only when the view is at the end already.
    log->appendPlainText(lines);
    DropOldestCharacters(document);
    document->firstBlock().setUserState(kLineWritten);
    // As a memo's added line does, the caret goes to the new end and the end comes into view.
    // A caret at the end stays there through the append, so the costly move is rarely needed.
    QScrollBar* bar = log->verticalScrollBar();
    if (!log->textCursor().atEnd())
        log->moveCursor(QTextCursor::End);
    else if (bar->value() != bar->maximum())
        bar->setValue(bar->maximum());
}

#include "LogView.moc"

#include "platform/qt/QtClipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <chrono>

#include "platform/qt/XcbSelectionReader.h"

namespace scribolta::platform::qt {

namespace {

// Longer than any owner that answers at all needs, short enough that a hung
// one costs the user a moment only.
constexpr std::chrono::milliseconds kReadDeadline{1500};
// Larger blocks are refused by their size; nothing beyond is read.
constexpr std::size_t kMaxBlock = 16777217;

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The X targets that carry a format: text goes by several names.
std::vector<std::string> targetsOf(std::string_view format) {
    if (format == kClipboardText) return {"UTF8_STRING", std::string(kClipboardText)};
    return {std::string(format)};
}

// Our own content, without asking the X server (which would ask us).
std::optional<ClipboardItem> readOwn(const QMimeData& mime,
                                     std::span<const std::string_view> formats) {
    for (auto format : formats) {
        QByteArray bytes;
        if (format == kClipboardText) {
            if (!mime.hasText()) continue;
            bytes = mime.text().toUtf8();
        } else if (mime.hasFormat(qs(format))) {
            bytes = mime.data(qs(format));
        } else {
            continue;
        }
        return ClipboardItem{std::string(format), {bytes.begin(), bytes.end()}};
    }
    return std::nullopt;
}

}  // namespace

Result<void> QtClipboard::write(std::vector<ClipboardItem> items) {
    auto* mime = new QMimeData;
    for (const auto& item : items)
        mime->setData(qs(item.format), QByteArray(reinterpret_cast<const char*>(item.data.data()),
                                                  static_cast<qsizetype>(item.data.size())));
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(mime, QClipboard::Clipboard);
    if (!clipboard->ownsClipboard()) return failure("Appunti occupati: riprova");
    return {};
}

Result<std::optional<ClipboardItem>> QtClipboard::read(std::span<const std::string_view> formats) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->ownsClipboard()) {
        const QMimeData* own = clipboard->mimeData(QClipboard::Clipboard);
        return own ? readOwn(*own, formats) : std::nullopt;
    }
    std::vector<std::string> targets;
    std::vector<std::string_view> formatOfTarget;
    for (auto format : formats)
        for (auto& target : targetsOf(format)) {
            targets.push_back(std::move(target));
            formatOfTarget.push_back(format);
        }
    auto found = TRY(readClipboardSelection(targets, kMaxBlock, kReadDeadline));
    if (!found) return std::nullopt;
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (targets[i] == found->target)
            return ClipboardItem{std::string(formatOfTarget[i]), std::move(found->data)};
    return std::nullopt;
}

}  // namespace scribolta::platform::qt

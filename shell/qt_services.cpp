// QSettings store, QMessageBox service, UI-thread message delivery and the system clipboard.
#include "shell/qt_services.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStringConverter>
#include <QStringDecoder>

#include "shell/grid_text.h"

namespace {

// Builds the QSettings key "section/name", which makes each section a settings group; for example,
// section "View" and name "Zoom" give "View/Zoom", so that Sections and ValueNames find the name
// inside the "View" group.
QString Key(const std::string& section, const std::string& name)
{
    return QString::fromStdString(section) + '/' + QString::fromStdString(name);
}

// True when the whole byte string decodes as UTF-8 without error. An empty string decodes cleanly
// and counts as valid. Both the settings store and the clipboard use it to choose between storing
// text and storing raw bytes.
bool IsValidUtf8(const std::string& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder works only when its result is converted to a string.
    const QString decoded = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !decoder.hasError();
}

// Tags a two-item list as base64 bytes; FromVariant recognises a stored byte value only by this
// first item.
constexpr const char* kBytesMarker = "base64";
// A private clipboard format that carries the exact bytes. GetDocumentText reads it before any
// text form, so bytes put there by this program come back unchanged.
constexpr const char* kRawMime = "application/x-vantrel-bytes";

// Valid UTF-8 is stored as text (readable in the settings file). Other bytes would be re-decoded by the
// settings file's text encoding, so they go as a two-item list of a marker and their base64 form: a
// value written as text never reads back as a list.
QVariant ToVariant(const std::string& value)
{
    if (IsValidUtf8(value)) {
        return QString::fromStdString(value);
    }
    const QByteArray bytes(value.data(), static_cast<qsizetype>(value.size()));
    return QStringList{QString::fromLatin1(kBytesMarker), QString::fromLatin1(bytes.toBase64())};
}

// Reverses ToVariant. A two-item list led by the marker is base64-decoded back to the original
// bytes. Any other list is joined with ", ". A byte array keeps its bytes, and anything else goes
// through its string form as UTF-8.
std::string FromVariant(const QVariant& value)
{
    if (value.typeId() == QMetaType::QStringList) {
        const QStringList parts = value.toStringList();
        if (parts.size() == 2 && parts[0] == QLatin1String(kBytesMarker)) {
            return QByteArray::fromBase64(parts[1].toLatin1()).toStdString();
        }
        return parts.join(", ").toStdString();
    }
    if (value.typeId() == QMetaType::QByteArray) {
        return value.toByteArray().toStdString();
    }
    return value.toString().toStdString();
}

}  // namespace

// Native format in the user scope: values go wherever the platform keeps per-user application
// settings.
QtSettingsStore::QtSettingsStore()
    : settings_(
          std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, "Vantrel Software", "Vantrel"))
{
}

QtSettingsStore::QtSettingsStore(const QString& iniPath)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

QtSettingsStore::~QtSettingsStore()
{
    // Flushes pending writes before settings_ is destroyed, so a write made just before shutdown
    // is not lost.
    Sync();
}

void QtSettingsStore::Sync()
{
    // Every method holds mutex_ for its whole call, so the store can be reached from several
    // threads without interleaving on settings_.
    std::lock_guard lock(mutex_);
    settings_->sync();
}

std::string QtSettingsStore::GetString(const std::string& section, const std::string& name,
                                       const std::string& defaultValue) const
{
    std::lock_guard lock(mutex_);
    const QVariant value = settings_->value(Key(section, name));
    // An invalid variant means the key is absent, and only then is the default returned; a key
    // holding an empty string returns that empty string.
    return value.isValid() ? FromVariant(value) : defaultValue;
}

bool QtSettingsStore::WriteString(const std::string& section, const std::string& name, const std::string& value)
{
    std::lock_guard lock(mutex_);
    // Success is judged by the settings object's status after the call; the value may reach
    // storage only at the next sync.
    settings_->setValue(Key(section, name), ToVariant(value));
    return settings_->status() == QSettings::NoError;
}

int QtSettingsStore::GetInt(const std::string& section, const std::string& name, int defaultValue) const
{
    std::lock_guard lock(mutex_);
    const QVariant value = settings_->value(Key(section, name));
    // WriteInt stores numbers as decimal text, so reading goes through FromVariant first and then
    // platform::ParseStoredInt, which is also handed the default.
    return value.isValid() ? platform::ParseStoredInt(FromVariant(value), defaultValue) : defaultValue;
}

bool QtSettingsStore::WriteInt(const std::string& section, const std::string& name, int value)
{
    // For example, 42 is written as "42", which is valid UTF-8 and so is stored as readable text.
    return WriteString(section, name, std::to_string(value));
}

bool QtSettingsStore::DeleteValue(const std::string& section, const std::string& name)
{
    std::lock_guard lock(mutex_);
    settings_->remove(Key(section, name));
    return settings_->status() == QSettings::NoError;
}

bool QtSettingsStore::DeleteSection(const std::string& section)
{
    std::lock_guard lock(mutex_);
    // Removing the group name removes every key under that group.
    settings_->remove(QString::fromStdString(section));
    return settings_->status() == QSettings::NoError;
}

std::vector<std::string> QtSettingsStore::Sections() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> sections;
    for (const QString& group : settings_->childGroups()) {
        sections.push_back(group.toStdString());
    }
    return sections;
}

std::vector<std::string> QtSettingsStore::ValueNames(const std::string& section) const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    // The beginGroup/endGroup pair limits childKeys to this section. Both calls happen under the
    // lock, so no other call sees the group prefix while it is set.
    settings_->beginGroup(QString::fromStdString(section));
    for (const QString& key : settings_->childKeys()) {
        names.push_back(key.toStdString());
    }
    settings_->endGroup();
    return names;
}

bool QtSettingsStore::HasValue(const std::string& section, const std::string& name) const
{
    std::lock_guard lock(mutex_);
    return settings_->contains(Key(section, name));
}

int QtMessageBoxService::MessageBox(const std::string& text, unsigned flags, const std::string& caption)
{
    // Parented to the active window; when no window is active, the box has no parent.
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QString::fromStdString(caption));
    box.setText(QString::fromStdString(text));
    // Only the icon bits are compared; a combination not listed here shows no icon.
    switch (flags & platform::MB_ICONMASK) {
    case platform::MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case platform::MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case platform::MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case platform::MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    // Pairs each added button with the platform result code to return when that button is clicked.
    std::vector<std::pair<QPushButton*, int>> buttons;
    auto add = [&](QMessageBox::StandardButton button, int result) {
        buttons.emplace_back(box.addButton(button), result);
    };
    switch (flags & platform::MB_TYPEMASK) {
    case platform::MB_OKCANCEL:
        add(QMessageBox::Ok, platform::IDOK);
        add(QMessageBox::Cancel, platform::IDCANCEL);
        break;
    case platform::MB_YESNOCANCEL:
        add(QMessageBox::Yes, platform::IDYES);
        add(QMessageBox::No, platform::IDNO);
        add(QMessageBox::Cancel, platform::IDCANCEL);
        break;
    case platform::MB_YESNO:
        add(QMessageBox::Yes, platform::IDYES);
        add(QMessageBox::No, platform::IDNO);
        break;
    default:
        add(QMessageBox::Ok, platform::IDOK);
        break;
    }
    // Only MB_DEFBUTTON2 moves the default to the second button; for example, MB_YESNO with
    // MB_DEFBUTTON2 makes No the default. The size check keeps a one-button box on its only
    // button.
    const std::size_t defaultIndex = (flags & platform::MB_DEFMASK) == platform::MB_DEFBUTTON2 ? 1 : 0;
    if (defaultIndex < buttons.size()) {
        box.setDefaultButton(buttons[defaultIndex].first);
    }
    box.exec();
    for (const auto& [button, result] : buttons) {
        if (box.clickedButton() == button) {
            return result;
        }
    }
    // Closed without a button: the cautious answer.
    const unsigned type = flags & platform::MB_TYPEMASK;
    // A Yes/No box answers No, a plain OK box answers OK, and every other type answers Cancel.
    if (type == platform::MB_YESNO) {
        return platform::IDNO;
    }
    return type == platform::MB_OK ? platform::IDOK : platform::IDCANCEL;
}

// Registered once during static initialisation, so this event type cannot clash with other custom
// event types in the program.
const QEvent::Type QtMessageDispatcher::kDeliverEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

QtMessageDispatcher::QtMessageDispatcher() = default;

QtMessageDispatcher::~QtMessageDispatcher() = default;

void QtMessageDispatcher::Schedule()
{
    // One pending event is enough: its handler delivers everything queued by then.
    if (!scheduled_.exchange(true)) {
        // Schedule may run on any thread: the atomic exchange lets only the first caller since the
        // last delivery post. Qt takes ownership of the event and delivers it on this object's
        // thread.
        QCoreApplication::postEvent(this, new QEvent(kDeliverEvent));
    }
}

bool QtMessageDispatcher::event(QEvent* event)
{
    if (event->type() != kDeliverEvent) {
        // Every event other than the delivery event goes to QObject's normal handling.
        return QObject::event(event);
    }
    // Cleared before delivering, so a message posted during delivery schedules a new event.
    scheduled_.store(false);
    platform::DeliverPostedMessages();
    // Messages still pending after delivery get a fresh event, so they are handled on a later turn
    // of the event loop instead of waiting for the next post.
    if (platform::PendingMessageCount() > 0) {
        Schedule();
    }
    return true;
}

void QtClipboard::SetText(const std::string& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (IsValidUtf8(text)) {
        clipboard->setText(QString::fromStdString(text));
        return;
    }
    // Other programs get the bytes as plain text; this program reads back exactly the bytes it put there.
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    // The clipboard takes ownership of the QMimeData handed to setMimeData.
    auto* data = new QMimeData();
    data->setData("text/plain", bytes);
    data->setData(kRawMime, bytes);
    clipboard->setMimeData(data);
}

std::string QtClipboard::GetText()
{
    // Plain text is read as UTF-8 document text.
    return GetDocumentText(true);
}

void QtClipboard::SetDocumentText(const std::string& bytes, bool utf8)
{
    if (utf8) {
        SetText(bytes);
        return;
    }
    // Other programs get the characters; this program reads back exactly the bytes it put there.
    auto* data = new QMimeData();
    data->setText(DecodeCellBytes(bytes.data(), bytes.size(), false));
    data->setData(kRawMime, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    QGuiApplication::clipboard()->setMimeData(data);
}

std::string QtClipboard::GetDocumentText(bool utf8)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // With no clipboard data, the result is an empty string.
    if (data == nullptr) {
        return {};
    }
    // Order of preference: the exact bytes from this program, then text encoded for the document
    // by EncodeCellText, then raw text/plain bytes.
    if (data->hasFormat(kRawMime)) {
        return data->data(kRawMime).toStdString();
    }
    if (data->hasText()) {
        return EncodeCellText(data->text(), utf8);
    }
    return data->data("text/plain").toStdString();
}

bool QtClipboard::HasText()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // Any of the three forms GetDocumentText can read counts as text.
    return data != nullptr && (data->hasText() || data->hasFormat(kRawMime) || data->hasFormat("text/plain"));
}

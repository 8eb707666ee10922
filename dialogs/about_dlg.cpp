// The About box.
#include "dialogs/about_dlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStyle>
#include <QVBoxLayout>

#include "dialogs/base_dlg.h"
#include "vantrel_version.h"

// The disclaimer is defined here and declared extern in the header, so code outside the dialog can
// reach the same text.
const char* const kAboutDisclaimer =
    "THIS SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT NOT "
    "LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO "
    "EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER IN "
    "AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE "
    "OR OTHER DEALINGS IN THE SOFTWARE. Keep a copy of any file you change with it.";

// Lays out the icon and description side by side, then the disclaimer caption, the read-only
// disclaimer box and an OK button. Every widget is parented to the dialog, so Qt deletes them
// together with it.
CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Vantrel"));
    // Children inherit the 9-point dialog font, which is the same size the operation dialogs' base
    // sets.
    QFont dialogFont = font();
    dialogFont.setPointSize(9);
    setFont(dialogFont);
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    // When the application has no window icon, a standard style icon stands in.
    const QIcon appIcon = QApplication::windowIcon().isNull() ? style()->standardIcon(QStyle::SP_FileDialogDetailedView)
                                                              : QApplication::windowIcon();
    icon->setPixmap(appIcon.pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon);
    auto* text = new QLabel(this);
    text->setWordWrap(true);
    text->setText(QStringLiteral("<b>Vantrel</b> %1<br>Vantrel Software<br>Made for people who work with very large "
                                 "data files.<br><br>Vantrel opens, views, edits and transforms delimited text files "
                                 "far larger than memory: it scans them in the background, splits, sorts, filters, "
                                 "joins and de-duplicates their rows, and saves edits without loading the whole "
                                 "file.")
                      .arg(QStringLiteral(VANTREL_VERSION_TEXT)));
    // A stretch of 1 gives the description all spare width, while the icon keeps its 32-pixel
    // pixmap width.
    top->addWidget(text, 1);
    outer->addLayout(top);
    outer->addWidget(new QLabel(QStringLiteral("Disclaimer:"), this));
    disclaimer_ = new QPlainTextEdit(this);
    // Id 1000 lets ControlId-based lookups and help find the disclaimer box.
    SetControlId(disclaimer_, 1000);
    disclaimer_->setReadOnly(true);
    disclaimer_->setPlainText(QString::fromUtf8(kAboutDisclaimer));
    // The minimum size keeps the disclaimer readable when the dialog is shrunk.
    disclaimer_->setMinimumSize(420, 110);
    outer->addWidget(disclaimer_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // Only OK is offered; closing the window or pressing Esc rejects the dialog by QDialog's
    // default behaviour.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    outer->addWidget(buttons);
}

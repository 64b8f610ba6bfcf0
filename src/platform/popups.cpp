// Panel services: popups, the project directory, panel pictures and dates.
#include "platform/panelstate.h"
#include "platform/progpanels.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTime>

using namespace panelsvc;

namespace {
// Empty means no override: projectDirQ() then falls back to the executable's folder, so
// SetProjectDir("") restores the default.
std::string projectDirOverride;
PopupHooks popupHooks;
} // namespace

QString panelsvc::projectDirQ()
{
    if (!projectDirOverride.empty())
        return QString::fromStdString(projectDirOverride);
    return QCoreApplication::applicationDirPath();
}

// Only joins the names and does not check that the file exists: "a.txt" with project directory
// "/opt/x" gives "/opt/x/a.txt".
QString panelsvc::resolvePath(const std::string &file)
{
    QString f = QString::fromLocal8Bit(file.c_str());
    if (QDir::isAbsolutePath(f))
        return f;
    return QDir(projectDirQ()).filePath(f);
}

// ---------------------------------------------------------------------------------------------
// Popups

void SetPopupHooks(PopupHooks hooks) { popupHooks = std::move(hooks); }

// Returns 1 for Yes and 0 for every other way out, closing the box included.
int ConfirmPopup(const std::string &title, const std::string &message)
{
    if (popupHooks.confirm)
        return popupHooks.confirm(title, message);
    // This runs an event loop of its own, so timers and other events are handled before the answer
    // arrives.
    auto answer = QMessageBox::question(QApplication::activeWindow(), fromCp1252(title),
        fromCp1252(message), QMessageBox::Yes | QMessageBox::No);
    return answer == QMessageBox::Yes ? 1 : 0;
}

namespace {
// The extension a name typed without one gets: that of the type list's first "*.ext" pattern.
QString defaultSuffixOf(const QString &types)
{
    // "Data (*.dat *.txt);;All (*)" gives "dat"; "All (*)" has no match and gives an empty suffix.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    const QRegularExpressionMatch m = pattern.match(types);
    return m.hasMatch() ? m.captured(1) : QString();
}
} // namespace

// Blocks until the user decides. Returns 0 when cancelled, 1 for an existing file and 2 for a new
// name; the dialog branch leaves *path untouched on 0.
int FileSelectPopup(const FileSelectRequest &req, std::string *path)
{
    if (popupHooks.fileSelect)
        return popupHooks.fileSelect(req, path);
    const QString filter = QString::fromLocal8Bit(req.filter.c_str());
    const QStringList types = filter.split(";;");
    QString type;
    // An index outside the list leaves type empty: no type is preselected and the suffix comes
    // from the whole filter string.
    if (req.selectedFilter && *req.selectedFilter >= 0 && *req.selectedFilter < types.size())
        type = types[*req.selectedFilter];
    QFileDialog dlg(QApplication::activeWindow(), fromCp1252(req.title),
        QString::fromLocal8Bit(req.defaultDir.c_str()), filter);
    const bool load = req.buttonLabel == VAL_LOAD_BUTTON;
    dlg.setAcceptMode(load ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dlg.setFileMode(load ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The dialog does not ask before an overwrite; the caller learns from result 1 that the file
    // exists.
    if (!load)
        dlg.setOption(QFileDialog::DontConfirmOverwrite);
    if (!req.allowMakeDir)
        dlg.setOption(QFileDialog::ReadOnly);
    if (!type.isEmpty())
        dlg.selectNameFilter(type);
    // A name typed without an extension gets the one of the dialog's file type.
    const QString suffix = req.restrictExt ? defaultSuffixOf(type.isEmpty() ? filter : type) : "";
    if (!suffix.isEmpty())
        dlg.setDefaultSuffix(suffix);
    dlg.selectFile(QString::fromLocal8Bit(req.defaultFile.c_str()));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return 0;
    QString chosen = dlg.selectedFiles().first();
    // The same rule where a system dialog leaves the suffix out.
    if (!load && !suffix.isEmpty() && !QFileInfo(chosen).fileName().contains('.')
        && !QFileInfo(chosen).isDir())
        chosen += '.' + suffix;
    if (chosen.isEmpty())
        return 0;
    // Reported as an index into the ";;" list; a name not found there leaves the caller's index as
    // it was.
    type = dlg.selectedNameFilter();
    if (req.selectedFilter && types.contains(type))
        *req.selectedFilter = int(types.indexOf(type));
    *path = chosen.toLocal8Bit().toStdString();
    return QFileInfo::exists(chosen) ? 1 : 2;
}

// The dialog branch returns at once and calls done from the event loop; with a hook, done runs
// before this function returns. A cancelled dialog reports 0, an empty path and filter 0.
void FileSelectPopupLater(const FileSelectRequest &req, const std::string &defaultSuffix,
    std::function<void(int result, const std::string &path, int filter)> done)
{
    // A local copy, because the request's pointer need not outlive this call. The choice comes
    // back only through done, and *req.selectedFilter is never written.
    int filter = req.selectedFilter ? *req.selectedFilter : 0;
    if (popupHooks.fileSelect) {
        FileSelectRequest asked = req;
        if (req.selectedFilter)
            asked.selectedFilter = &filter;
        std::string path;
        const int r = popupHooks.fileSelect(asked, &path);
        done(r, path, filter);
        return;
    }
    const QString filters = QString::fromLocal8Bit(req.filter.c_str());
    const QStringList types = filters.split(";;");
    auto *dlg = new QFileDialog(QApplication::activeWindow(), fromCp1252(req.title),
        QDir(QString::fromLocal8Bit(req.defaultDir.c_str()))
            .filePath(QString::fromLocal8Bit(req.defaultFile.c_str())),
        filters);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setAcceptMode(QFileDialog::AcceptSave);
    dlg->setFileMode(QFileDialog::AnyFile);
    // The suffix comes from the caller here; req.restrictExt plays no part in this variant.
    dlg->setDefaultSuffix(QString::fromLocal8Bit(defaultSuffix.c_str()));
    if (!req.allowMakeDir)
        dlg->setOption(QFileDialog::ReadOnly);
    if (filter >= 0 && filter < types.size())
        dlg->selectNameFilter(types[filter]);
    // types and done are captured by value because they are used after this function has returned.
    // With dlg as context, the connection ends with the dialog.
    QObject::connect(dlg, &QFileDialog::finished, dlg, [dlg, types, done](int accepted) {
        const QStringList files = dlg->selectedFiles();
        if (!accepted || files.isEmpty()) {
            done(0, std::string(), 0);
            return;
        }
        // The dialog has asked before it lets an existing file be chosen.
        const QString chosen = files.first();
        const int type = int(types.indexOf(dlg->selectedNameFilter()));
        done(QFileInfo::exists(chosen) ? 1 : 2, chosen.toLocal8Bit().toStdString(),
            type < 0 ? 0 : type);
    });
    dlg->open();
}

// ---------------------------------------------------------------------------------------------
// Files, dates, directories

int GetProjectDir(std::string *dir)
{
    *dir = projectDirQ().toLocal8Bit().toStdString();
    return 0;
}

void SetProjectDir(const std::string &dir) { projectDirOverride = dir; }

// The name is used as given, without resolvePath(), so a relative one depends on the working
// directory. The extension selects the picture format, and an unsupported one ends in
// UIE_WRITE_FAILED.
int SavePanelImage(int panel, const std::string &fileName)
{
    PanelState *p = findPanel(panel);
    if (!p)
        return UIE_BAD_HANDLE;
    return p->w->grab().save(QString::fromLocal8Bit(fileName.c_str())) ? 0 : UIE_WRITE_FAILED;
}

// Month first and zero-padded: 7 March 2024 gives "03-07-2024".
std::string DateStr() { return QDate::currentDate().toString("MM-dd-yyyy").toStdString(); }
std::string TimeStr() { return QTime::currentTime().toString("HH:mm:ss").toStdString(); }

// proj_dir is read at the time of the call. restrictExt makes FileSelectPopup() complete a name
// typed without an extension.
FileSelectRequest UserFileRequest(
    const std::string &file, const std::string &filter, const std::string &title, int buttonLabel)
{
    FileSelectRequest req;
    req.defaultDir = proj_dir;
    req.defaultFile = file;
    req.filter = filter;
    req.title = title;
    req.buttonLabel = buttonLabel;
    req.restrictExt = true;
    return req;
}

/*
 * Fills one tree with the instrument's data files and one with the folder that stands for drive D,
 * and copies or deletes the files marked in them. Showing the window refills both trees from disk,
 * and the endings in g_FileManagerExtList decide which files appear. A changed mark runs through
 * OnItemChanged down the subtree, so code that fills or clears a tree blocks its signals first.
 * The key actions collect the marked files, act on the paths Confine gives back and then rebuild
 * both trees, after which old item pointers are gone.
 */
#include "menus/system/dlgfilemanage.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTreeWidget>
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/datapath.h"
#include "core/globals.h"
#include "core/strings.h"
#include "platform/messagebox.h"
#include "ui/controlids.h"
#include "ui/softkeyhost.h"

namespace fs = std::filesystem;

namespace
{
// The endings of the files the program writes (Touchstone files of one to
// four ports) and of the test station's files.
constexpr const char* kFilter = "*.s1p|*.s2p|*.s3p|*.s4p|*.sta|*.jpg|*.xls|*.ini|*.lim|*.csv|*.seg";
// Full path of the item's file or folder. The root of the device tree has none, so ItemPath gives
// "" for it.
constexpr int kPathRole = Qt::UserRole;
constexpr int kFolderRole = Qt::UserRole + 1;
// Deep enough for any folder a user makes under the data folders; a
// deeper tree (or a loop) is not followed further.
constexpr int kMaxDepth = 12;
const QColor kBackground(200, 200, 200);
const QColor kTreeBackground(220, 220, 220);
const QColor kFrameDark(116, 112, 100);

// Makes a folder text ready for a file name to be appended. Empty text stays empty, since a slash
// alone would mean the root folder.
std::string Slashed(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// The ending without its dot, for names and filter entries alike: "data.s2p" and "*.s2p" both give
// "s2p". Shorter text comes back whole.
std::string LastThree(const std::string& name)
{
    return name.size() >= 3 ? name.substr(name.size() - 3) : name;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Draws a sunken edge just outside r, because the child widget covers its own rectangle: for a
// child spanning x 18 to 117 the lines run at 16 and 118.
void DrawFrame(QPainter& p, QRect r)
{
    r.adjust(-2, -2, 1, 1);
    p.setPen(kFrameDark);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(Qt::white);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}
// The delete question with the number of files in its gap: "Delete 3 Files?",
// "Delete 1 File?".
std::string DeleteQuestion(std::string text, size_t count)
{
    const size_t gap = text.find("  ");
    if (gap == std::string::npos)
        return text;
    text.replace(gap, 2, " " + std::to_string(count) + " ");
    if (count == 1)
        if (const size_t plural = text.find("Files"); plural != std::string::npos)
            text.erase(plural + 4, 1);
    return text;
}
} // namespace

CDlgSystem_FileManage::CDlgSystem_FileManage(FileManageFolders folders, QWidget* parent)
    : QWidget(parent), m_folders(std::move(folders))
{
    setWindowTitle("File Manage");
    setAutoFillBackground(false);
    m_deviceLabel = new QLabel("VNA Files", this);
    m_flashLabel = new QLabel("Flash Files", this);
    for (QTreeWidget** tree : {&m_device, &m_flash})
    {
        *tree = new QTreeWidget(this);
        (*tree)->setHeaderHidden(true);
        // The column is as wide as its widest name and the tree scrolls
        // sideways to it: cut to the tree's width, long names that differ
        // only towards their end read the same.
        (*tree)->header()->setStretchLastSection(false);
        (*tree)->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        (*tree)->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        (*tree)->setRootIsDecorated(true);
        (*tree)->setSelectionMode(QAbstractItemView::SingleSelection);
        QPalette palette = (*tree)->palette();
        palette.setColor(QPalette::Base, kTreeBackground);
        (*tree)->setPalette(palette);
        (*tree)->installEventFilter(this);
        connect(*tree, &QTreeWidget::itemChanged, this, &CDlgSystem_FileManage::OnItemChanged);
    }
    // The keys are members and also children of this window. Members are destroyed before the
    // QWidget base deletes its children, and a dying key leaves its parent's list, so none is
    // deleted twice.
    auto bind = [this](CSkinBtn& key, ControlId id, const char* caption, std::function<void()> press)
    {
        key.setParent(this);
        key.SetStyle(KeyStyle::Command);
        key.SetControlId(int(id));
        key.SetCaption(caption);
        key.setFocusPolicy(Qt::StrongFocus);
        connect(&key, &QAbstractButton::clicked, this, std::move(press));
    };
    bind(m_toFlash, ControlId::CopyToFlash, ">>>>", [this] { OnCopyToFlash(); });
    bind(m_toDevice, ControlId::CopyToDevice, "<<<<", [this] { OnCopyToDevice(); });
    bind(m_delete, ControlId::Delete, "Delete", [this] { OnDelete(); });
    bind(m_exit, ControlId::FileManageExit, "Exit", [this] { hide(); });
    for (const std::string& folder : m_folders.ateCreate)
    {
        std::error_code ec;
        fs::create_directories(folder, ec);
    }
    SetFileFilter(kFilter);
    PlaceControls();
}

CDlgSystem_FileManage::~CDlgSystem_FileManage() = default;

// Rebuilds the global list that IsListedFileName reads. "*.s1p|*.s2p" gives ".s1p" and "*.s2p";
// the lost character does not matter, as the last three are compared. A text of one character or
// none leaves the list empty, and then no file is shown.
void CDlgSystem_FileManage::SetFileFilter(const std::string& filter)
{
    g_FileManagerExtList.clear();
    const std::string text = filter.size() > 1 ? filter.substr(1) : std::string();
    size_t start = 0;
    while (start <= text.size())
    {
        const size_t bar = text.find('|', start);
        const std::string entry =
            text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (!entry.empty())
            g_FileManagerExtList.push_back(entry);
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
}

bool CDlgSystem_FileManage::IsListedFileName(const std::string& name)
{
    if (name.size() < 3)
        return false;
    // Without regard to case: the program itself writes "*.JPG" screen
    // images and offers "*.CSV" for its exports.
    const std::string end = Lower(LastThree(name));
    return std::any_of(g_FileManagerExtList.begin(), g_FileManagerExtList.end(),
                       [&end](const std::string& e) { return e.size() >= 3 && Lower(LastThree(e)) == end; });
}

std::string CDlgSystem_FileManage::GetTargetFolder(const std::string& name) const
{
    // Without regard to case, so that "csv" and "seg" find their folders.
    const std::string end = Lower(LastThree(name));
    // The table covers the endings in kFilter. An ending added there needs a row here too, or its
    // files are listed but "<<<<" passes them over, because CopyInto refuses the empty folder
    // returned below.
    const struct
    {
        const char* ending;
        const std::string* folder;
    } targets[] = {
        {"xls", &m_folders.ateReports}, {"ini", &m_folders.ateConfig},  {"sta", &m_folders.state},
        {"s1p", &m_folders.fixtureSim}, {"s2p", &m_folders.fixtureSim}, {"s3p", &m_folders.fixtureSim},
        {"s4p", &m_folders.fixtureSim}, {"jpg", &m_folders.jpg},        {"csv", &m_folders.csv},
        {"seg", &m_folders.segment},    {"lim", &m_folders.limit}};
    for (const auto& t : targets)
        if (end == t.ending)
            return *t.folder;
    return {};
}

// The caller must have blocked the tree's signals, since setting data on an item in a tree emits
// itemChanged. A null parent gives an item that the caller has to add to a tree.
QTreeWidgetItem* CDlgSystem_FileManage::AddItem(QTreeWidgetItem* parent, const std::string& text,
                                                const std::string& path, bool folder)
{
    auto* item = new QTreeWidgetItem(parent, QStringList{QString::fromStdString(text)});
    item->setData(0, kPathRole, QString::fromStdString(path));
    item->setData(0, kFolderRole, folder);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    return item;
}

// Calls itself for the subfolders. depth is 1 for a data folder itself, so with kMaxDepth at 12
// subfolders appear down to eleven levels below it.
void CDlgSystem_FileManage::AddFolderItems(QTreeWidgetItem* parent, const std::string& folder, int depth)
{
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    // An unreadable folder sets ec at once and stays without children; an error part way keeps the
    // entries read so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    // Sorted by name, as the instrument's file system lists them.
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    for (const fs::directory_entry& e : entries)
    {
        // Links are not followed: they could lead out of the data folders.
        const fs::file_status st = e.symlink_status(ec);
        const std::string name = e.path().filename().string();
        if (fs::is_directory(st) && depth < kMaxDepth)
            AddFolderItems(AddItem(parent, name, e.path().string(), true), e.path().string(), depth + 1);
        else if (fs::is_regular_file(st) && IsListedFileName(name))
            AddItem(parent, name, e.path().string(), false);
    }
    parent->setExpanded(true);
}

void CDlgSystem_FileManage::FillDeviceTree()
{
    const QSignalBlocker block(m_device);
    m_device->clear();
    auto* root = new QTreeWidgetItem(m_device, QStringList{QString::fromStdString(m_folders.program)});
    root->setData(0, kFolderRole, true);
    root->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    root->setCheckState(0, Qt::Unchecked);
    for (const std::string& folder : m_folders.device)
    {
        std::error_code ec;
        if (!fs::is_directory(fs::symlink_status(folder, ec)))
            continue;
        // Folders below the program root are named relative to it: with "/vna" as root,
        // "/vna/State" shows as "State". "/data/State" would come out as "../data/State", so its
        // full path is shown instead.
        std::string text = fs::path(folder).lexically_relative(m_folders.program).string();
        if (text.empty() || text.rfind("..", 0) == 0)
            text = folder;
        AddFolderItems(AddItem(root, text, folder, true), folder, 1);
    }
    root->setExpanded(true);
}

void CDlgSystem_FileManage::FillFlashTree()
{
    const QSignalBlocker block(m_flash);
    m_flash->clear();
    if (m_folders.flash.empty())
        return; // no drive D: an empty tree
    QTreeWidgetItem* root = AddItem(nullptr, m_folders.flash, m_folders.flash, true);
    // The item joins the tree before its children are read, because setExpanded has no effect on
    // an item without a tree. From here on the tree owns it.
    m_flash->addTopLevelItem(root);
    AddFolderItems(root, m_folders.flash, 1);
    root->setExpanded(true);
}

void CDlgSystem_FileManage::PropagateCheck(QTreeWidgetItem* item, bool parentWasChecked)
{
    for (int i = 0; i < item->childCount(); ++i)
    {
        QTreeWidgetItem* child = item->child(i);
        // The descent comes first because the child's old state decides for its own children, and
        // the next line overwrites it. If an unmarked folder holding a marked subfolder is
        // clicked, the subfolder stays marked while the files directly in it become unmarked.
        PropagateCheck(child, child->checkState(0) == Qt::Checked);
        child->setCheckState(0, parentWasChecked ? Qt::Unchecked : Qt::Checked);
    }
}

void CDlgSystem_FileManage::OnItemChanged(QTreeWidgetItem* item, int column)
{
    // The setCheckState calls made by PropagateCheck emit itemChanged again; without the flag they
    // would start further propagations inside the running one.
    if (m_propagating || column != 0)
        return;
    m_propagating = true;
    // The click has set the item already: its state before was the other one.
    PropagateCheck(item, item->checkState(0) != Qt::Checked);
    m_propagating = false;
}

std::string CDlgSystem_FileManage::ItemPath(const QTreeWidgetItem* item)
{
    return item ? item->data(0, kPathRole).toString().toStdString() : std::string();
}

QTreeWidgetItem* CDlgSystem_FileManage::FindItem(QTreeWidget* tree, const std::string& path) const
{
    std::vector<QTreeWidgetItem*> open;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        open.push_back(tree->topLevelItem(i));
    while (!open.empty())
    {
        QTreeWidgetItem* item = open.back();
        open.pop_back();
        if (ItemPath(item) == path)
            return item;
        for (int i = 0; i < item->childCount(); ++i)
            open.push_back(item->child(i));
    }
    return nullptr;
}

// The pointers belong to the tree and are gone once it is refilled, so callers finish with them
// before any Fill call.
std::vector<QTreeWidgetItem*> CDlgSystem_FileManage::MarkedFiles(QTreeWidget* tree) const
{
    std::vector<QTreeWidgetItem*> marked;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item)
    {
        for (int i = 0; i < item->childCount(); ++i)
        {
            QTreeWidgetItem* child = item->child(i);
            // A marked folder copies nothing itself; its files are marked with it.
            if (child->checkState(0) == Qt::Checked && !child->data(0, kFolderRole).toBool())
                marked.push_back(child);
            walk(child);
        }
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i));
    return marked;
}

void CDlgSystem_FileManage::ClearMarks()
{
    for (QTreeWidget* tree : {m_device, m_flash})
    {
        const QSignalBlocker block(tree);
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            (*it)->setCheckState(0, Qt::Unchecked);
    }
}

// Accepts paths in the listed device folders or the flash folder. Callers go on with out, not with
// the path they passed in.
bool CDlgSystem_FileManage::Confine(const std::string& path, std::string& out) const
{
    std::vector<std::string> permitted = m_folders.device;
    if (!m_folders.flash.empty())
        permitted.push_back(m_folders.flash);
    return ConfineToFolders(path, "", permitted, out);
}

bool CDlgSystem_FileManage::CopyInto(const std::string& source, const std::string& folder)
{
    std::string from, to;
    // The empty folder is tested first, as Slashed would leave a bare file name for the target. A
    // file is not copied onto itself, but another file of that name in the folder is replaced
    // without a question.
    if (folder.empty() || !Confine(source, from) ||
        !Confine(Slashed(folder) + fs::path(source).filename().string(), to) || from == to)
        return false;
    std::error_code ec;
    // symlink_status looks at the entry itself, so a link is refused here, as is a folder or a
    // file gone since the tree was filled.
    if (!fs::is_regular_file(fs::symlink_status(from, ec)))
        return false;
    // A failure here is not tested: copy_file then fails as well and sets ec anew.
    fs::create_directories(fs::path(to).parent_path(), ec);
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec;
}

// Files go straight into the flash folder, without the subfolders they came from. Of two marked
// files with one name, the later copy replaces the earlier.
int CDlgSystem_FileManage::OnCopyToFlash()
{
    int copied = 0;
    for (QTreeWidgetItem* item : MarkedFiles(m_device))
        copied += CopyInto(ItemPath(item), m_folders.flash) ? 1 : 0;
    ClearMarks();
    FillFlashTree();
    FillDeviceTree();
    return copied;
}

int CDlgSystem_FileManage::OnCopyToDevice()
{
    int copied = 0;
    for (QTreeWidgetItem* item : MarkedFiles(m_flash))
        copied += CopyInto(ItemPath(item), GetTargetFolder(item->text(0).toStdString())) ? 1 : 0;
    ClearMarks();
    FillDeviceTree();
    FillFlashTree();
    return copied;
}

int CDlgSystem_FileManage::OnDelete()
{
    // Files only: folders stay.
    std::vector<std::string> files;
    // Paths are kept as strings and checked before the question, so that its number counts files
    // that are there to delete.
    for (QTreeWidget* tree : {m_device, m_flash})
        for (QTreeWidgetItem* item : MarkedFiles(tree))
        {
            std::string path;
            std::error_code ec;
            if (Confine(ItemPath(item), path) && fs::is_regular_file(fs::symlink_status(path, ec)))
                files.push_back(path);
        }
    if (files.empty())
        return 0;
    // Any answer but Yes returns before the trees are refilled, which is what keeps the marks.
    if (platform::MessageBox(DeleteQuestion(LoadResString(StringId::DeleteFiles), files.size()),
                             LoadResString(StringId::Warning), platform::kMbYesNo) != platform::kIdYes)
        return 0;
    int deleted = 0;
    for (const std::string& path : files)
    {
        std::error_code ec;
        // Tested again because the file may have changed while the question was open; fs::remove
        // would also delete a link or an empty folder.
        if (fs::is_regular_file(fs::symlink_status(path, ec)) && fs::remove(path, ec))
            ++deleted;
    }
    FillDeviceTree();
    FillFlashTree();
    ClearMarks();
    return deleted;
}

// Places the controls from the window's size. At 800 by 600 the left tree ends at x 248, the copy
// keys fill 250 to 400 and the right tree starts at 405. The trees end at y 500, nine pixels above
// Delete and Exit.
void CDlgSystem_FileManage::PlaceControls()
{
    const int w = width();
    const int h = height();
    // Narrow enough that the copy keys between the trees cover neither.
    const int treeW = std::max(w / 2 - 170, 40);
    const int treeH = std::max(h - 140, 40);
    m_deviceLabel->setGeometry(18, 12, treeW, 22);
    m_flashLabel->setGeometry(w / 2 + 5, 12, treeW, 22);
    m_device->setGeometry(18, 40, treeW, treeH);
    m_flash->setGeometry(w / 2 + 5, 40, treeW, treeH);
    m_toFlash.setGeometry((w - 300) / 2, h / 3, 150, 56);
    m_toDevice.setGeometry((w - 300) / 2, h / 2, 150, 56);
    m_delete.setGeometry((w - 300) / 4, h - 91, 150, 56);
    m_exit.setGeometry((w - 300) / 4 * 3, h - 91, 150, 56);
}

void CDlgSystem_FileManage::showEvent(QShowEvent* event)
{
    // Leaves free a margin of 4, the soft key column and 34 at the bottom: an owner of 1000 by 700
    // with a column of 100 gives 892 by 662.
    if (QWidget* owner = parentWidget())
        setGeometry(owner->rect().adjusted(4, 4, -(g_SoftkeyColumnWidth + 4), -34));
    if (!m_folders.flash.empty())
    {
        std::error_code ec;
        // Made before the trees are filled, so the new folder is listed at once. create_directory
        // adds a single level and does not create a missing flash folder.
        fs::create_directory(Slashed(m_folders.flash) + "ATE", ec);
    }
    FillDeviceTree();
    FillFlashTree();
    QWidget::showEvent(event);
    raise();
    m_device->setFocus();
}

void CDlgSystem_FileManage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceControls();
    update();
}

void CDlgSystem_FileManage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    for (QWidget* w : std::initializer_list<QWidget*>{m_deviceLabel, m_flashLabel, m_device, m_flash})
        DrawFrame(p, w->geometry());
}

void CDlgSystem_FileManage::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape)
    {
        hide();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        if (auto* pressed = qobject_cast<CSkinBtn*>(focusWidget());
            pressed && pressed->parentWidget() == this)
        {
            pressed->click();
            return;
        }
    QWidget::keyPressEvent(event);
}

bool CDlgSystem_FileManage::eventFilter(QObject* watched, QEvent* event)
{
    auto* tree = qobject_cast<QTreeWidget*>(watched);
    if (tree && event->type() == QEvent::KeyPress)
    {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return is taken from the tree before it handles the key itself; without a current item
        // it is passed on. Signals are not blocked here, so the flip runs through OnItemChanged
        // like a click.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && tree->currentItem())
        {
            QTreeWidgetItem* item = tree->currentItem();
            // The mark flips; the change handler carries it down the subtree.
            item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

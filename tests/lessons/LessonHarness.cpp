#include "LessonHarness.h"

#include "Text.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <gtest/gtest.h>

#include <fstream>

namespace {

std::string Cp(const QString& s) { return quol::Utf8ToCp1252(s.toStdString()); }
QString Uni(const std::string& s) { return QString::fromUtf8(quol::Cp1252ToUtf8(s.c_str())); }

QListWidget* listOf(QWidget* dialog) { return dialog ? dialog->findChild<QListWidget*>("1011") : nullptr; }
bool isListBox(const ScriptedUser::WaitState& s) { return s.point == quol::WaitPoint::Modal && listOf(s.modal); }
bool isMatrix(const ScriptedUser::WaitState& s)
{
    return s.point == quol::WaitPoint::Modal && s.modal && s.modal->findChild<QLineEdit*>("9") &&
           s.modal->findChild<QAbstractButton*>("102");
}

void click(ScriptedUser& user, const ScriptedUser::WaitState& s, int id)
{
    auto* button = s.modal->findChild<QAbstractButton*>(QString::number(id));
    if (!button)
        user.Fail("no button " + std::to_string(id), s);
    else
        button->click();
}

void recordList(const ScriptedUser::WaitState& s, std::vector<ShownList>& shown)
{
    ShownList list{Cp(s.modal->windowTitle()), {}};
    QListWidget* items = listOf(s.modal);
    for (int i = 0; i < items->count(); ++i)
        list.lines.push_back(Cp(items->item(i)->text()));
    shown.push_back(std::move(list));
}

void addList(ScriptedUser& user, const std::string& what, int line, int button, std::vector<ShownList>& shown)
{
    user.Add({what, isListBox, [line, button, &shown](ScriptedUser& u, const ScriptedUser::WaitState& s) {
                  recordList(s, shown);
                  QListWidget* items = listOf(s.modal);
                  if (line > 0) {
                      if (line > items->count()) {
                          u.Fail("the list has no line " + std::to_string(line), s);
                          return;
                      }
                      items->setCurrentRow(line - 1);
                  }
                  click(u, s, button);
              }});
}

} // namespace

LessonSandbox::LessonSandbox() : m_previous(QDir::currentPath())
{
    const QDir root(m_root.path());
    if (!m_root.isValid() || !root.mkpath("bin") || !root.mkpath("DATEN")) {
        ADD_FAILURE() << "cannot make the sandbox folders";
        return;
    }
    const QDir daten(QString(QUOL_BINARY_DIR) + "/run/DATEN");
    const QStringList files = daten.entryList(QDir::Files);
    if (files.isEmpty()) {
        ADD_FAILURE() << "the build's DATEN folder is empty: " << daten.path().toStdString();
        return;
    }
    for (const QString& f : files)
        if (!QFile::copy(daten.filePath(f), root.filePath("DATEN/" + f))) {
            ADD_FAILURE() << "cannot copy " << f.toStdString();
            return;
        }
    m_ok = QDir::setCurrent(root.filePath("bin"));
    if (!m_ok)
        ADD_FAILURE() << "cannot enter the sandbox's bin folder";
}

LessonSandbox::~LessonSandbox() { QDir::setCurrent(m_previous); }

std::string LessonSandbox::Daten(const std::string& name) const
{
    return QDir(m_root.path()).filePath(QString::fromStdString("DATEN/" + name)).toStdString();
}

void LessonSandbox::WriteDaten(const std::string& name, const std::string& text) const
{
    std::ofstream out(Daten(name), std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << "cannot write " << name;
}

void ListOk(ScriptedUser& user, std::vector<ShownList>& shown) { addList(user, "list OK", 0, 1, shown); }
void ListChoose(ScriptedUser& user, int line, std::vector<ShownList>& shown)
{
    addList(user, "list line " + std::to_string(line) + " then OK", line, 1, shown);
}
void ListCancel(ScriptedUser& user, std::vector<ShownList>& shown) { addList(user, "list Abbrechen", 0, 2, shown); }

void MatrixOk(ScriptedUser& user, std::vector<std::string> entries, std::vector<std::string>* proposed)
{
    user.Add({"matrix OK", isMatrix, [entries, proposed](ScriptedUser& u, const ScriptedUser::WaitState& s) {
                  for (int k = 1; k <= 9; ++k) {
                      auto* field = s.modal->findChild<QLineEdit*>(QString::number(k));
                      if (!field) {
                          u.Fail("no matrix field " + std::to_string(k), s);
                          return;
                      }
                      if (proposed)
                          proposed->push_back(Cp(field->text()));
                      if (!entries.empty())
                          field->setText(Uni(entries[k - 1]));
                  }
                  click(u, s, 102);
              }});
}

void MatrixCancel(ScriptedUser& user)
{
    user.Add({"matrix Abbrechen", isMatrix, [](ScriptedUser& u, const ScriptedUser::WaitState& s) { click(u, s, 103); }});
}

void Peek(ScriptedUser& user, const std::string& what, std::function<void()> check)
{
    user.Add({"peek " + what,
              [](const ScriptedUser::WaitState& s) {
                  return s.point == quol::WaitPoint::Blocking || s.point == quol::WaitPoint::Modal;
              },
              [check](ScriptedUser&, const ScriptedUser::WaitState&) { check(); }});
}

std::vector<std::string> WindowTitles()
{
    std::vector<std::string> titles;
    QMainWindow* frame = ScriptedUser::Frame();
    QMdiArea* area = frame ? frame->findChild<QMdiArea*>() : nullptr;
    if (!area)
        return titles;
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder))
        titles.push_back(Cp(sub->windowTitle()));
    return titles;
}

std::vector<int> WindowWidths()
{
    std::vector<int> widths;
    QMainWindow* frame = ScriptedUser::Frame();
    QMdiArea* area = frame ? frame->findChild<QMdiArea*>() : nullptr;
    if (!area)
        return widths;
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder))
        widths.push_back(sub->widget() ? sub->widget()->width() : -1);
    return widths;
}

bool SaveScreenshot(const QString& path)
{
    QMainWindow* frame = ScriptedUser::Frame();
    if (!frame)
        return false;
    QImage shot = frame->grab().toImage();
    if (QWidget* pad = ScriptedUser::Pad(); pad && pad->isVisible()) {
        QPainter painter(&shot);
        painter.drawPixmap(pad->frameGeometry().topLeft() - frame->geometry().topLeft(), pad->grab());
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    return shot.save(path, "PNG");
}

void ReadImage(TyxDIBitmap& image, const std::string& path)
{
    if (!QFileInfo::exists(QString::fromStdString(path))) {
        ADD_FAILURE() << "missing " << path; // the readers would offer the open dialog
        return;
    }
    const int saved = TyxApplication::bReportErr;
    TyxApplication::bReportErr = 0;
    const bool bmp = path.size() > 4 && (path.ends_with(".bmp") || path.ends_with(".BMP"));
    if (!(bmp ? image.ReadBmp(path.c_str()) : image.ReadAsc(path.c_str())))
        ADD_FAILURE() << "cannot read " << path;
    TyxApplication::bReportErr = saved;
}

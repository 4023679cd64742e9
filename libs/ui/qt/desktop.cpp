#include "desktop.hpp"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QImage>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

namespace corvane::ui::qt {

void QtClipboard::write_text(const std::string& text) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

std::optional<std::string> QtClipboard::read_text() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data || !data->hasText()) return std::nullopt;
  return data->text().toStdString();
}

bool QtClipboard::write_image(const ClipboardImage& image) {
  QImage decoded;
  const char* format = image.format == ClipboardImage::Format::png ? "PNG" : "JPEG";
  if (!decoded.loadFromData(image.bytes.data(), int(image.bytes.size()), format)) return false;
  QGuiApplication::clipboard()->setImage(decoded);
  return true;
}

std::optional<ClipboardImage> QtClipboard::read_image() {
  QImage image = QGuiApplication::clipboard()->image();
  if (image.isNull()) return std::nullopt;
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return std::nullopt;
  return ClipboardImage{ClipboardImage::Format::png, std::vector<std::uint8_t>(png.begin(), png.end())};
}

namespace {

bool widgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

QString dir_of(const std::optional<std::filesystem::path>& p) {
  return p ? QString::fromStdString(p->string()) : QString();
}

std::filesystem::path path_of(const QString& s) { return std::filesystem::path(s.toStdString()); }

}  // namespace

std::string qt_filter(const std::vector<FileFilter>& filters) {
  std::string out;
  for (const FileFilter& f : filters) {
    if (!out.empty()) out += ";;";
    out += f.name + " (";
    for (std::size_t i = 0; i < f.extensions.size(); ++i) out += (i ? " *." : "*.") + f.extensions[i];
    if (f.extensions.empty()) out += "*";
    out += ")";
  }
  return out;
}

std::vector<std::filesystem::path> QtDialogs::open_files(const OpenFileRequest& r) {
  if (!widgets()) return {};
  QString title = QString::fromStdString(r.title), filter = QString::fromStdString(qt_filter(r.filters));
  std::vector<std::filesystem::path> out;
  if (r.multiple) {
    for (const QString& f : QFileDialog::getOpenFileNames(nullptr, title, dir_of(r.directory), filter))
      out.push_back(path_of(f));
  } else if (QString f = QFileDialog::getOpenFileName(nullptr, title, dir_of(r.directory), filter); !f.isEmpty()) {
    out.push_back(path_of(f));
  }
  return out;
}

std::optional<std::filesystem::path> QtDialogs::pick_folder(const FolderRequest& r) {
  if (!widgets()) return std::nullopt;
  QString d = QFileDialog::getExistingDirectory(nullptr, QString::fromStdString(r.title), dir_of(r.directory));
  if (d.isEmpty()) return std::nullopt;
  return path_of(d);
}

std::optional<std::filesystem::path> QtDialogs::save_file(const SaveFileRequest& r) {
  if (!widgets()) return std::nullopt;
  QString start = dir_of(r.directory);
  if (!r.suggested_name.empty())
    start = start.isEmpty() ? QString::fromStdString(r.suggested_name)
                            : start + "/" + QString::fromStdString(r.suggested_name);
  QString f = QFileDialog::getSaveFileName(nullptr, QString::fromStdString(r.title), start,
                                           QString::fromStdString(qt_filter(r.filters)));
  if (f.isEmpty()) return std::nullopt;
  return path_of(f);
}

int QtDialogs::warn(const WarningPrompt& p) {
  if (!widgets()) return 1;
  QMessageBox box(QMessageBox::Warning, QString::fromStdString(p.title), QString::fromStdString(p.message));
  if (!p.detail.empty()) box.setInformativeText(QString::fromStdString(p.detail));
  QPushButton* first = box.addButton(QString::fromStdString(p.first), QMessageBox::AcceptRole);
  QPushButton* second = box.addButton(QString::fromStdString(p.second), QMessageBox::RejectRole);
  box.setDefaultButton(first);
  box.setEscapeButton(second);
  box.exec();
  return box.clickedButton() == first ? 0 : 1;
}

bool is_web_url(const std::string& url) {
  QUrl u(QString::fromStdString(url), QUrl::StrictMode);
  QString scheme = u.scheme().toLower();
  return u.isValid() && (scheme == "http" || scheme == "https") && !u.host().isEmpty();
}

bool QtDialogs::open_url(const std::string& url) {
  if (!is_web_url(url)) return false;
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

bool QtDialogs::reveal_in_folder(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::is_directory(path, ec) ? path : path.parent_path();
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
}

std::vector<std::string> system_languages() {
  std::vector<std::string> out;
  for (const QString& l : QLocale::system().uiLanguages()) out.push_back(l.toStdString());
  return out;
}

}  // namespace corvane::ui::qt

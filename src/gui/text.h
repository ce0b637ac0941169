#pragma once

// The one place where texts cross between the core and Qt.
//
// Paths are bytes: a file name on Linux need not be valid UTF-8, and it must reach the disk
// exactly as it came. Qt's file-name codec keeps such bytes through a QString and back.
// On Windows names are UTF-16 and the core's paths UTF-8 (Qt's codec there would be the
// ANSI code page). Every other text of ours (messages, titles, captions, settings) is UTF-8.
#include <string>
#include <string_view>

#include <QDir>
#include <QFile>
#include <QString>

namespace kelvane {

// PathFromQString keeps a text as the user gave it (typed into the box, or on the command
// line); PathFromQt is for a path that Qt made (a dialog's choice, a dropped URL, a standard
// location), which Qt spells with '/' on every system: on Windows it gets Windows' own backslash.
#ifdef _WIN32
inline QString QStringFromPath(std::string_view path) {
  return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

inline std::string PathFromQString(const QString& text) { return text.toStdString(); }

inline std::string PathFromQt(const QString& path) {
  return QDir::toNativeSeparators(path).toStdString();
}
#else
inline QString QStringFromPath(std::string_view path) {
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

inline std::string PathFromQString(const QString& text) {
  return QFile::encodeName(text).toStdString();
}

inline std::string PathFromQt(const QString& path) { return PathFromQString(path); }
#endif

inline QString QStringFromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string Utf8FromQString(const QString& text) { return text.toStdString(); }

}  // namespace kelvane

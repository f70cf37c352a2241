#pragma once
#include <QString>
#include <QtGlobal>

// The file version of a Windows executable, read from the VS_FIXEDFILEINFO of its
// version resource (RT_VERSION, VS_VERSION_INFO) by parsing the PE/COFF image.

struct PeFileVersion {
    // 0 on success, else the Windows error code the version functions report.
    int ErrorCode = 0;
    // False when the version block holds no valid fixed file information.
    bool HasFixedInfo = false;
    quint32 FileVersionMS = 0;
    quint32 FileVersionLS = 0;
};

PeFileVersion ReadPeFileVersion(const QString &hostPath);

// The German system message for the Windows error codes this layer reports, as
// the system shows it (inserts such as "%1" left unfilled); empty for other codes.
QString WindowsErrorMessage(int code);

namespace WinError {
inline constexpr int FileNotFound = 2;
inline constexpr int AccessDenied = 5;
inline constexpr int BadExeFormat = 193;
inline constexpr int ResourceDataNotFound = 1812;
inline constexpr int ResourceTypeNotFound = 1813;
inline constexpr int ResourceNameNotFound = 1814;
} // namespace WinError

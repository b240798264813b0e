/*
 * Turns one program file into an XML description held in memory, together with the paths the
 * header's accessors compare and return. Prepare has to succeed before Ready turns true. Size,
 * hash and version are those of the moment it ran, so a file replaced later needs another call.
 */
#include "service/forms/LoaderOffer.h"

#include "Platform/SignatureCheck.h"

#include <QDateTime>
#include <QFileInfo>

namespace formsservice
{
namespace
{
// Replaces <, >, & and double quotes, enough for the double-quoted attributes it fills.
QString Escaped(const QString &text)
{
    return text.toHtmlEscaped();
}
} // namespace

// A failure returns before any member is assigned, so an earlier successful result stays in force.
// error must not be null.
bool LoaderOffer::Prepare(const QString &moduleFile, const QString &systemURL, QString *error)
{
    const QFileInfo file(moduleFile);
    const std::string sha256 = platform::FileSha256Hex(file.absoluteFilePath().toStdString());
    if (!file.isFile() || sha256.empty())
    {
        *error = "cannot read the module file " + moduleFile;
        return false;
    }
    m_moduleFile = file.absoluteFilePath();
    m_modulePath = QString(kModuleFolder) + "/" + file.fileName();
    // Whole seconds: two builds stamped within the same second get equal versions.
    const QString version = QString::number(file.lastModified().toSecsSinceEpoch());
    m_configuration = QStringLiteral(
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<Root>\n"
                          "  <Upgrade downloadertitle=\"客户端更新\"/>\n"
                          "  <Func name=\"forms\" moduleRUID=\"M_FORMS\" cmdparam=\"systemurl=%1\"/>\n"
                          "  <Module ruid=\"M_FORMS\" name=\"图书目录\" mainfile=\"%2\" dir=\"D_FORMS\"/>\n"
                          "  <Dir ruid=\"D_FORMS\" name=\"%3\">\n"
                          "    <File ruid=\"F_FORMS_HOST\" name=\"%2\" fileName=\"%2\" version=\"%4\" size=\"%5\" "
                          "sha256=\"%6\"/>\n"
                          "  </Dir>\n"
                          "</Root>\n")
                          .arg(Escaped(systemURL), Escaped(file.fileName()), kModuleFolder, version)
                          .arg(file.size())
                          .arg(QString::fromStdString(sha256))
                          .toUtf8();
    return true;
}
} // namespace formsservice

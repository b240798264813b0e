#include "forms-host/RecordForm.h"

#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "BaseLib/HttpClient/Record3.h"
#include "BaseLib/HttpClient/ServerDataSource.h"
#include "BaseLibEx/Parser/FormParser.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextCodec>
#include <QWebFrame>
#include <QWebPage>

namespace
{
enum class Kind
{
    Text,   // an input's value
    Label,  // shown, not edited
    Choice, // a select's value
    Check,  // a check box: "1" checked, "0" not
};

struct Binding
{
    const char *field;
    const char *element;
    Kind kind;
};

const Binding kBindings[] = {{"TITLE", "edTitle", Kind::Text},
                             {"AUTHOR", "lbAuthor", Kind::Label},
                             {"CATEGORY", "cbCategory", Kind::Choice},
                             {"PUBLISHED", "dtPublished", Kind::Text},
                             {"AVAILABLE", "ckAvailable", Kind::Check}};

QString FromSystem(const std::string &gbk)
{
    return QTextCodec::codecForName("GBK")->toUnicode(gbk.data(), static_cast<int>(gbk.size()));
}

std::string ToSystem(const QString &text)
{
    return QTextCodec::codecForName("GBK")->fromUnicode(text).toStdString();
}

// A text as a script literal.
QString Literal(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}
} // namespace

CFormParser *RecordForm::Parser() const
{
    return dynamic_cast<CFormParser *>(m_html.GetParser());
}

QString RecordForm::Js(const QString &script) const
{
    QWebPage *page = m_html.GetPage();
    return page != nullptr ? page->mainFrame()->evaluateJavaScript(script).toString() : QString();
}

bool RecordForm::Ready() const
{
    CFormParser *parser = Parser();
    return parser != nullptr && parser->GetRunningThreadCount() == 0 &&
           Js(QStringLiteral("document.getElementById('ckAvailable')?'yes':''")) == QStringLiteral("yes");
}

bool RecordForm::FillCategories(CFormParser &parser, QString &error)
{
    CServerDataSource source(parser.GetDesktopRegKey(), parser.GetDesktopID());
    if (source.GetSystemURL().empty())
        source.SetWebSite(source.GetWebSiteRegKey(), parser.GetSystemURL());
    const RefPtr<CRecordSet3> records = MakeRef<CRecordSet3>();
    if (source.SelectRecordSet(records.Get(), "SELECT NAME FROM CATEGORIES ORDER BY CODE", "system") != 0)
    {
        error = FromSystem(source.GetErrorMessage());
        return false;
    }
    QJsonArray names;
    for (int index = 0; index < records->GetRecordCount(); ++index)
    {
        std::string name;
        records->GetRecord(index)->GetFieldValue(0, name);
        names.append(FromSystem(name));
    }
    Js(QStringLiteral("(function(names){var s=document.getElementById('cbCategory');s.options.length=0;"
                      "for(var i=0;i<names.length;i++)s.add(new Option(names[i],names[i]));})(%1)")
           .arg(QString::fromUtf8(QJsonDocument(names).toJson(QJsonDocument::Compact))));
    return true;
}

void RecordForm::ShowRecord(CFormParser &parser)
{
    for (const Binding &binding : kBindings)
    {
        std::string gbk;
        parser.GetRecordFieldValue(binding.field, gbk);
        const QString value = Literal(FromSystem(gbk));
        const QString element = QStringLiteral("document.getElementById('%1')").arg(binding.element);
        switch (binding.kind)
        {
        case Kind::Label:
            Js(element + ".innerText=" + value);
            break;
        case Kind::Check:
            Js(element + ".checked=(" + value + "=='1')");
            break;
        case Kind::Choice:
            // A stored value the lookup lacks is still shown as it is.
            Js(QStringLiteral("(function(s,v){for(var i=0;i<s.options.length;i++)if(s.options[i].value==v)"
                              "{s.selectedIndex=i;return;}s.add(new Option(v,v));s.value=v;})(%1,%2)")
                   .arg(element, value));
            break;
        case Kind::Text:
            Js(element + ".value=" + value);
            break;
        }
    }
}

bool RecordForm::Load(const QString &ruid, QString &error)
{
    CFormParser *parser = Parser();
    if (parser == nullptr)
    {
        error = QStringLiteral("表单还没有打开");
        return false;
    }
    if (!FillCategories(*parser, error))
        return false;
    const std::string key = ToSystem(ruid);
    parser->SetRecordField("RUID", &key);
    parser->RefreshForm();
    if (parser->GetMode() != 'R')
    {
        error = QStringLiteral("没有这条记录：%1").arg(ruid);
        return false;
    }
    ShowRecord(*parser);
    return true;
}

bool RecordForm::Save(QString &error)
{
    CFormParser *parser = Parser();
    if (parser == nullptr || parser->GetMode() != 'R')
    {
        error = QStringLiteral("没有打开的记录");
        return false;
    }
    const QJsonObject values =
        QJsonDocument::fromJson(Js(QStringLiteral("JSON.stringify({TITLE:document.getElementById('edTitle').value,"
                                                  "CATEGORY:document.getElementById('cbCategory').value,"
                                                  "PUBLISHED:document.getElementById('dtPublished').value,"
                                                  "AVAILABLE:document.getElementById('ckAvailable').checked?'1':'0'})"))
                                    .toUtf8())
            .object();
    const QString published = values.value("PUBLISHED").toString().trimmed();
    if (!published.isEmpty() && !QDate::fromString(published, QStringLiteral("yyyy-MM-dd")).isValid())
    {
        error = QStringLiteral("出版日期应写成 yyyy-MM-dd：%1").arg(published);
        return false;
    }
    for (const Binding &binding : kBindings)
    {
        if (binding.kind == Kind::Label)
            continue;
        const QString value = binding.kind == Kind::Text && QString(binding.field) == "PUBLISHED"
                                  ? published
                                  : values.value(binding.field).toString();
        if (parser->SetRecordFieldValue(binding.field, ToSystem(value)) != 0)
        {
            error = FromSystem(parser->GetErrorMessage());
            return false;
        }
    }
    if (parser->SaveForm(parser, nullptr, nullptr, 0, nullptr) != 0)
    {
        error = FromSystem(parser->GetErrorMessage());
        return false;
    }
    ShowRecord(*parser);
    return true;
}

/*
 * Converts a ReportTemplate to and from JSON bytes. toJson writes a root object with a format tag,
 * a version, the page setup and an array of bands, each holding its objects; fromJson checks the
 * tag and version, then rebuilds every band and object, taking struct defaults for absent keys.
 * Enumerations travel as names from the tables below, where a name's position in its table is the
 * enum's value. Any malformed value throws EReportError through damaged, so a failed read never
 * returns a partial template.
 */
#include "report/Template.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace nrv::report {

namespace {

// fromJson rejects any root whose "format" string differs from this tag.
const char* const kFormat = "NrvReport";
// fromJson accepts versions 1 through kVersion, while toJson always writes kVersion.
constexpr int kVersion = 1;

struct KindName {
    BandKind kind;
    const char* name;
};
// Each entry pairs a kind with its name explicitly, so entry order does not matter here; both
// lookups below scan the table linearly.
const KindName kKinds[] = {
    {BandKind::Title, "title"},
    {BandKind::PageHeader, "pageHeader"},
    {BandKind::PageFooter, "pageFooter"},
    {BandKind::ColumnHeader, "columnHeader"},
    {BandKind::MasterHeader, "masterHeader"},
    {BandKind::MasterData, "masterData"},
    {BandKind::MasterFooter, "masterFooter"},
    {BandKind::DetailHeader, "detailHeader"},
    {BandKind::DetailData, "detailData"},
    {BandKind::DetailFooter, "detailFooter"},
    {BandKind::GroupHeader, "groupHeader"},
    {BandKind::GroupFooter, "groupFooter"},
    {BandKind::Summary, "summary"},
};

// enumFrom returns E(i) for the matching index, so these entries must follow the declaration order
// of HAlign and VAlign.
const char* const kHAlign[] = {"left", "center", "right"};
const char* const kVAlign[] = {"top", "center", "bottom"};

// Every message gets the "plantilla dañada" prefix, which sets damaged-template faults apart from
// "formato no reconocido".
[[noreturn]] void damaged(const QString& why)
{
    throw EReportError(QStringLiteral("plantilla dañada: %1").arg(why));
}

// An absent key yields def; a present value that is not one of the names, including a non-string
// that converts to empty text, throws. For example "center" in kVAlign matches at i = 1, giving
// VAlign::Center.
template <class E, std::size_t N>
E enumFrom(const QJsonValue& v, const char* const (&names)[N], E def)
{
    if (v.isUndefined())
        return def;
    QString s = v.toString();
    for (std::size_t i = 0; i < N; ++i)
        if (s == QLatin1String(names[i]))
            return E(i);
    damaged(QStringLiteral("valor «%1» desconocido").arg(s));
}

QJsonObject objectToJson(const ReportObject& o)
{
    QJsonObject j;
    // Indexed by int(o.type), so the order must match ReportObject::Type, and it must match the
    // table in objectFromJson.
    static const char* const types[] = {"memo", "line", "picture"};
    j[QStringLiteral("type")] = QLatin1String(types[int(o.type)]);
    // An empty name is omitted; str reads an absent key back as an empty text, so the round trip
    // keeps it.
    if (!o.name.isEmpty())
        j[QStringLiteral("name")] = o.name;
    j[QStringLiteral("x")] = o.x;
    j[QStringLiteral("y")] = o.y;
    j[QStringLiteral("w")] = o.w;
    j[QStringLiteral("h")] = o.h;
    // Only the fields of the object's own type are written; on reading, the other fields keep
    // their struct defaults.
    switch (o.type) {
    case ReportObject::Type::Memo: {
        j[QStringLiteral("text")] = o.text;
        QJsonObject font;
        font[QStringLiteral("family")] = o.fontFamily;
        font[QStringLiteral("size")] = o.fontSize;
        font[QStringLiteral("bold")] = o.bold;
        font[QStringLiteral("italic")] = o.italic;
        font[QStringLiteral("underline")] = o.underline;
        j[QStringLiteral("font")] = font;
        j[QStringLiteral("hAlign")] = QLatin1String(kHAlign[int(o.hAlign)]);
        j[QStringLiteral("vAlign")] = QLatin1String(kVAlign[int(o.vAlign)]);
        j[QStringLiteral("wordWrap")] = o.wordWrap;
        j[QStringLiteral("stretch")] = o.stretch;
        QJsonObject frame;
        frame[QStringLiteral("left")] = o.frame.left;
        frame[QStringLiteral("top")] = o.frame.top;
        frame[QStringLiteral("right")] = o.frame.right;
        frame[QStringLiteral("bottom")] = o.frame.bottom;
        frame[QStringLiteral("width")] = o.frame.width;
        j[QStringLiteral("frame")] = frame;
        if (!o.format.isEmpty())
            j[QStringLiteral("format")] = o.format;
        break;
    }
    case ReportObject::Type::Line: j[QStringLiteral("lineWidth")] = o.lineWidth; break;
    case ReportObject::Type::Picture:
        // The image bytes are stored as base64 text, since JSON holds no raw bytes.
        j[QStringLiteral("image")] = QString::fromLatin1(o.image.toBase64());
        j[QStringLiteral("keepAspect")] = o.keepAspect;
        break;
    }
    return j;
}

// Absent gives def, but a present value that is not a number, such as a string or null, throws
// rather than falling back.
double num(const QJsonObject& j, const char* key, double def)
{
    QJsonValue v = j.value(QLatin1String(key));
    if (v.isUndefined())
        return def;
    if (!v.isDouble())
        damaged(QStringLiteral("«%1» no es un número").arg(QLatin1String(key)));
    return v.toDouble();
}

// Unlike num, this never throws: a present non-boolean such as "yes" also gives def.
bool flag(const QJsonObject& j, const char* key, bool def)
{
    QJsonValue v = j.value(QLatin1String(key));
    return v.isUndefined() ? def : v.toBool(def);
}

// A present value that is not a string gives an empty text, not def.
QString str(const QJsonObject& j, const char* key, const QString& def = QString())
{
    QJsonValue v = j.value(QLatin1String(key));
    return v.isUndefined() ? def : v.toString();
}

ReportObject objectFromJson(const QJsonObject& j)
{
    ReportObject o;
    static const char* const types[] = {"memo", "line", "picture"};
    // A missing "type" makes the object a memo.
    o.type = enumFrom(j.value(QStringLiteral("type")), types, ReportObject::Type::Memo);
    o.name = str(j, "name");
    o.x = num(j, "x", o.x);
    o.y = num(j, "y", o.y);
    o.w = num(j, "w", o.w);
    o.h = num(j, "h", o.h);
    switch (o.type) {
    case ReportObject::Type::Memo: {
        o.text = str(j, "text");
        // A missing "font" becomes an empty object, so every font key falls back to its default.
        QJsonObject font = j.value(QStringLiteral("font")).toObject();
        o.fontFamily = str(font, "family", o.fontFamily);
        o.fontSize = num(font, "size", o.fontSize);
        // The size must lie in (0, 400] points; 0, a negative size or 401 all throw.
        if (o.fontSize <= 0 || o.fontSize > 400)
            damaged(QStringLiteral("tamaño de letra %1").arg(o.fontSize));
        o.bold = flag(font, "bold", false);
        o.italic = flag(font, "italic", false);
        o.underline = flag(font, "underline", false);
        o.hAlign = enumFrom(j.value(QStringLiteral("hAlign")), kHAlign, HAlign::Left);
        o.vAlign = enumFrom(j.value(QStringLiteral("vAlign")), kVAlign, VAlign::Top);
        // wordWrap defaults to true, matching the struct default; the other flags default to
        // false.
        o.wordWrap = flag(j, "wordWrap", true);
        o.stretch = flag(j, "stretch", false);
        QJsonObject frame = j.value(QStringLiteral("frame")).toObject();
        o.frame.left = flag(frame, "left", false);
        o.frame.top = flag(frame, "top", false);
        o.frame.right = flag(frame, "right", false);
        o.frame.bottom = flag(frame, "bottom", false);
        o.frame.width = num(frame, "width", o.frame.width);
        o.format = str(j, "format");
        break;
    }
    case ReportObject::Type::Line: o.lineWidth = num(j, "lineWidth", o.lineWidth); break;
    case ReportObject::Type::Picture:
        // A missing "image" gives an empty text and so an empty byte array.
        o.image = QByteArray::fromBase64(str(j, "image").toLatin1());
        o.keepAspect = flag(j, "keepAspect", true);
        break;
    }
    return o;
}

} // namespace

QString bandKindName(BandKind kind)
{
    for (const KindName& k : kKinds)
        if (k.kind == kind)
            return QLatin1String(k.name);
    return {};
}

// The match is case-sensitive. On failure kind is left unchanged and false is returned.
bool bandKindFromName(const QString& name, BandKind& kind)
{
    for (const KindName& k : kKinds) {
        if (name == QLatin1String(k.name)) {
            kind = k.kind;
            return true;
        }
    }
    return false;
}

// Optional texts are omitted when empty, but height and the four band flags are always written, so
// a reader that uses its defaults for absent keys reproduces them.
QByteArray ReportTemplate::toJson() const
{
    QJsonObject root;
    root[QStringLiteral("format")] = QLatin1String(kFormat);
    root[QStringLiteral("version")] = kVersion;
    if (!title.isEmpty())
        root[QStringLiteral("title")] = title;
    QJsonObject pg;
    pg[QStringLiteral("width")] = page.width;
    pg[QStringLiteral("height")] = page.height;
    pg[QStringLiteral("left")] = page.left;
    pg[QStringLiteral("top")] = page.top;
    pg[QStringLiteral("right")] = page.right;
    pg[QStringLiteral("bottom")] = page.bottom;
    root[QStringLiteral("page")] = pg;
    QJsonArray bandsJ;
    for (const Band& b : bands) {
        QJsonObject j;
        j[QStringLiteral("kind")] = bandKindName(b.kind);
        if (!b.name.isEmpty())
            j[QStringLiteral("name")] = b.name;
        j[QStringLiteral("height")] = b.height;
        if (!b.dataset.isEmpty())
            j[QStringLiteral("dataset")] = b.dataset;
        if (!b.condition.isEmpty())
            j[QStringLiteral("condition")] = b.condition;
        if (!b.group.isEmpty())
            j[QStringLiteral("group")] = b.group;
        j[QStringLiteral("stretch")] = b.stretch;
        j[QStringLiteral("startNewPage")] = b.startNewPage;
        j[QStringLiteral("onFirstPage")] = b.onFirstPage;
        j[QStringLiteral("onLastPage")] = b.onLastPage;
        QJsonArray objs;
        for (const ReportObject& o : b.objects)
            objs.append(objectToJson(o));
        j[QStringLiteral("objects")] = objs;
        bandsJ.append(j);
    }
    root[QStringLiteral("bands")] = bandsJ;
    // Indented output keeps the stored bytes readable; fromJson ignores the whitespace.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

ReportTemplate ReportTemplate::fromJson(const QByteArray& bytes)
{
    // Empty bytes, bad JSON, a non-object root and a wrong format tag all throw the same "formato
    // no reconocido" error.
    QJsonParseError err{};
    QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (bytes.trimmed().isEmpty() || err.error != QJsonParseError::NoError || !doc.isObject() ||
        doc.object().value(QStringLiteral("format")).toString() != QLatin1String(kFormat))
        throw EReportError(QStringLiteral("formato no reconocido"));
    QJsonObject root = doc.object();
    // A missing or non-integer version reads as 0 and is refused by the range check.
    int version = root.value(QStringLiteral("version")).toInt(0);
    if (version < 1 || version > kVersion)
        throw EReportError(QStringLiteral("versión de plantilla %1 no admitida").arg(version));
    ReportTemplate t;
    t.title = str(root, "title");
    QJsonObject pg = root.value(QStringLiteral("page")).toObject();
    t.page.width = num(pg, "width", t.page.width);
    t.page.height = num(pg, "height", t.page.height);
    t.page.left = num(pg, "left", t.page.left);
    t.page.top = num(pg, "top", t.page.top);
    t.page.right = num(pg, "right", t.page.right);
    t.page.bottom = num(pg, "bottom", t.page.bottom);
    // The margins must leave a positive printable area: with width 210, left 100 and right 110 sum
    // to 210 and fail.
    if (t.page.width < 10 || t.page.height < 10 || t.page.left + t.page.right >= t.page.width ||
        t.page.top + t.page.bottom >= t.page.height)
        damaged(QStringLiteral("tamaño de página"));
    // A missing "bands" key gives a template with no bands; a non-object entry reads as an empty
    // object, whose empty kind is then refused.
    for (const QJsonValue& bv : root.value(QStringLiteral("bands")).toArray()) {
        QJsonObject j = bv.toObject();
        Band b;
        if (!bandKindFromName(str(j, "kind"), b.kind))
            damaged(QStringLiteral("banda «%1» desconocida").arg(str(j, "kind")));
        b.name = str(j, "name");
        b.height = num(j, "height", b.height);
        // A band may be as tall as the page itself but not taller, and 0 is allowed.
        if (b.height < 0 || b.height > t.page.height)
            damaged(QStringLiteral("altura de banda %1").arg(b.height));
        b.dataset = str(j, "dataset");
        b.condition = str(j, "condition");
        b.group = str(j, "group");
        b.stretch = flag(j, "stretch", false);
        b.startNewPage = flag(j, "startNewPage", false);
        // Both page flags default to true, matching the Band struct.
        b.onFirstPage = flag(j, "onFirstPage", true);
        b.onLastPage = flag(j, "onLastPage", true);
        for (const QJsonValue& ov : j.value(QStringLiteral("objects")).toArray())
            b.objects.push_back(objectFromJson(ov.toObject()));
        t.bands.push_back(std::move(b));
    }
    return t;
}

// Returns the first match in template order; the pointer stays valid only until bands is resized.
const Band* ReportTemplate::find(BandKind kind) const
{
    for (const Band& b : bands)
        if (b.kind == kind)
            return &b;
    return nullptr;
}

Band* ReportTemplate::find(BandKind kind)
{
    for (Band& b : bands)
        if (b.kind == kind)
            return &b;
    return nullptr;
}

} // namespace nrv::report

/*
 * Builds report objects and bands as plain values. The three object makers share object() for the
 * type and box, then fill in their own fields. BandBuilder keeps one Band and funnels memo, cell
 * and line through add, which names each object by a prefix and its place in the band. objectNames
 * changes only the names of objects added after the call.
 */
#include "report/TemplateKit.h"

namespace nrv::report::kit {

namespace {

// The shared start of every maker: only the type and the box are set, so the name and all other
// fields keep ReportObject's defaults.
ReportObject object(ReportObject::Type type, double x, double y, double w, double h)
{
    ReportObject o;
    o.type = type;
    o.x = x;
    o.y = y;
    o.w = w;
    o.h = h;
    return o;
}

} // namespace

ReportObject memo(double x, double y, double w, double h, const QString& text, const MemoStyle& style)
{
    // Each MemoStyle field is copied to the field of the same meaning, so a default style gives a
    // memo like a new one.
    ReportObject o = object(ReportObject::Type::Memo, x, y, w, h);
    o.text = text;
    o.fontFamily = style.family;
    o.fontSize = style.size;
    o.bold = style.bold;
    o.italic = style.italic;
    o.underline = style.underline;
    o.hAlign = style.align;
    o.vAlign = style.vAlign;
    o.wordWrap = style.wordWrap;
    o.stretch = style.stretch;
    o.frame = style.frame;
    o.format = style.format;
    return o;
}

ReportObject line(double x, double y, double w, double h, double width)
{
    ReportObject o = object(ReportObject::Type::Line, x, y, w, h);
    o.lineWidth = width;
    return o;
}

ReportObject picture(double x, double y, double w, double h, const QByteArray& image, bool keepAspect)
{
    ReportObject o = object(ReportObject::Type::Picture, x, y, w, h);
    o.image = image;
    o.keepAspect = keepAspect;
    return o;
}

Band band(BandKind kind, std::vector<ReportObject> objects, double height, const QString& dataset)
{
    Band b;
    b.kind = kind;
    b.height = height;
    b.dataset = dataset;
    b.objects = std::move(objects);
    return b;
}

// The band starts with no objects; adds append to b_.objects in call order.
BandBuilder::BandBuilder(BandKind kind, double height, const QString& dataset)
    : b_(kit::band(kind, {}, height, dataset))
{
}

BandBuilder& BandBuilder::objectNames(const QString& memoPrefix, const QString& linePrefix)
{
    memoPrefix_ = memoPrefix;
    linePrefix_ = linePrefix;
    return *this;
}

BandBuilder& BandBuilder::name(const QString& name)
{
    b_.name = name;
    return *this;
}

BandBuilder& BandBuilder::condition(const QString& condition)
{
    b_.condition = condition;
    return *this;
}

BandBuilder& BandBuilder::group(const QString& group)
{
    b_.group = group;
    return *this;
}

BandBuilder& BandBuilder::stretch()
{
    b_.stretch = true;
    return *this;
}

BandBuilder& BandBuilder::add(ReportObject o)
{
    // Only lines take linePrefix_, so pictures and memos share memoPrefix_ and one count.
    const QString& prefix = o.type == ReportObject::Type::Line ? linePrefix_ : memoPrefix_;
    // The number is the object's 1-based place among all objects of the band, of any type. For
    // example, memo, memo, line gives Memo1, Memo2, Line3.
    o.name = prefix + QString::number(b_.objects.size() + 1);
    b_.objects.push_back(std::move(o));
    return *this;
}

BandBuilder& BandBuilder::memo(double x, double y, double w, double h, const QString& text, const MemoStyle& style)
{
    return add(kit::memo(x, y, w, h, text, style));
}

BandBuilder& BandBuilder::cell(double x, double w, const QString& text, const MemoStyle& style)
{
    // The memo spans the band from y 0 to the height the band has when cell is called.
    return memo(x, 0, w, b_.height, text, style);
}

BandBuilder& BandBuilder::line(double x, double y, double w, double h, double width)
{
    return add(kit::line(x, y, w, h, width));
}

} // namespace nrv::report::kit

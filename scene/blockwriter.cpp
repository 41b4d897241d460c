#include "scene/blockwriter.h"

#include <algorithm>
#include <string>
#include <typeinfo>

#include "scene/floattext.h"
#include "scene/rtobjbase.h"

namespace Reader {

namespace {

QByteArray spaces(int n) { return QByteArray(n, ' '); }

bool isZero(const Vec4f& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f && v.w == 0.0f; }

}  // namespace

void appendXmlText(std::string& out, QLatin1String text) {
    const auto plain = [](char c) {
        return static_cast<unsigned char>(c) < 0x80 && c != '&' && c != '<' && c != '>';
    };
    if (std::all_of(text.begin(), text.end(), plain)) {
        out.append(text.data(), size_t(text.size()));
        return;
    }
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '&')
            out.append("&amp;");
        else if (byte == '<')
            out.append("&lt;");
        else if (byte == '>')
            out.append("&gt;");
        else if (byte < 0x80)
            out.push_back(c);
        else {
            out.push_back(char(0xc0 | byte >> 6));
            out.push_back(char(0x80 | (byte & 0x3f)));
        }
    }
}

void appendXmlText(std::string& out, QStringView text) {
    const auto special = [](QChar c) { return c == u'&' || c == u'<' || c == u'>'; };
    const QByteArray bytes = std::none_of(text.begin(), text.end(), special)
                                 ? text.toUtf8()
                                 : escapeXml(text.toString()).toUtf8();
    out.append(bytes.constData(), size_t(bytes.size()));
}

BlockWriter::BlockWriter(const QString& tag, int indent, const PropertyList& list,
                         const void* model, std::size_t bytes) {
    const QByteArray tagBytes = tag.toUtf8();
    head = spaces(kIndentBase + indent) + '<' + tagBytes + ">\n";
    tail = spaces(kIndentBase + indent) + "</" + tagBytes + ">\n";
    const char* begin = static_cast<const char*>(model);
    for (const auto& element : list) {
        const DataElem& e = *element;
        Step step;
        const void* field = nullptr;
        if (typeid(e) == typeid(ElemFloat) || typeid(e) == typeid(ElemOptionalFloat)) {
            step.kind = typeid(e) == typeid(ElemFloat) ? Kind::Float : Kind::OptionalFloat;
            field = static_cast<const ElemFloat&>(e).field();
        } else if (typeid(e) == typeid(ElemVec) || typeid(e) == typeid(ElemOptionalVec)) {
            step.kind = typeid(e) == typeid(ElemVec) ? Kind::Vec : Kind::OptionalVec;
            field = static_cast<const ElemVec&>(e).field();
        } else if (typeid(e) == typeid(ElemString)) {
            const auto& s = static_cast<const ElemString&>(e);
            step.kind = s.sharedField() ? Kind::SharedName : Kind::Text;
            field = s.sharedField() ? static_cast<const void*>(s.sharedField())
                                    : static_cast<const void*>(s.field());
        } else if (typeid(e) == typeid(ElemHeldVec) && e.name == QLatin1String("velocity")) {
            // The one held vector of the objects: rtObjBase's velocity, held apart from the
            // object while it is zero.
            step.kind = Kind::Velocity;
            field = begin;
        }
        const char* at = static_cast<const char*>(field);
        if (!at || at < begin || at >= begin + bytes) {
            known = false;
            return;
        }
        step.offset = std::size_t(at - begin);
        const QByteArray name = e.name.toUtf8();
        step.open = spaces(2 * kIndentBase + indent) + '<' + name + '>';
        step.close = "</" + name + ">\n";
        steps.push_back(std::move(step));
    }
}

void BlockWriter::write(const void* fields, const rtObjBase& object, QByteArray& out) const {
    // The block is put together here and appended in one go: QByteArray's appends of a few
    // bytes cost more than the numbers' digits. One per thread, as the runs are written side by
    // side; it keeps its room from block to block.
    thread_local std::string block;
    block.assign(head.constData(), size_t(head.size()));
    char number[4 * kFloatTextBytes + 3];
    const char* begin = static_cast<const char*>(fields);
    for (const Step& step : steps) {
        const void* field = begin + step.offset;
        switch (step.kind) {
            case Kind::Float:
            case Kind::OptionalFloat: {
                const float v = *static_cast<const float*>(field);
                if (step.kind == Kind::OptionalFloat && v == 0.0f) continue;
                block.append(step.open.constData(), size_t(step.open.size()));
                block.append(number, size_t(floatText(v, number)));
                break;
            }
            case Kind::Vec:
            case Kind::OptionalVec:
            case Kind::Velocity: {
                const Vec4f v = step.kind == Kind::Velocity ? object.velocity()
                                                            : *static_cast<const Vec4f*>(field);
                if (step.kind != Kind::Vec && isZero(v)) continue;
                block.append(step.open.constData(), size_t(step.open.size()));
                int n = 0;
                for (int i = 0; i < 4; ++i) {
                    if (i > 0) number[n++] = ';';
                    n += floatText(v[i], number + n);
                }
                block.append(number, size_t(n));
                break;
            }
            case Kind::SharedName:
                block.append(step.open.constData(), size_t(step.open.size()));
                static_cast<const SharedText*>(field)->visit(
                    [&](auto text) { appendXmlText(block, text); });
                break;
            case Kind::Text:
                block.append(step.open.constData(), size_t(step.open.size()));
                appendXmlText(block, QStringView(*static_cast<const QString*>(field)));
                break;
        }
        block.append(step.close.constData(), size_t(step.close.size()));
    }
    block.append(tail.constData(), size_t(tail.size()));
    out.append(block.data(), qsizetype(block.size()));
}

}  // namespace Reader

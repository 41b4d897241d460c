// The blocks of a class of scene objects written straight into UTF-8 bytes. A million spheres
// write seven million lines after every edit, for the undo stack, and on every save; through a
// property list per object and a QTextStream, the writing held the window for over a second.
// How each property is written is learnt once, from the property list of one object of the
// class: a number, a vector or a name at a place inside the object, or the object's velocity.
// The bytes are the ones the property lists write, which stay the reference (and the way for
// any property this writer does not know).
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <string>
#include <vector>

#include "scene/dataelem.h"

class rtObjBase;

namespace Reader {

class BlockWriter {
public:
    // model: an object of the class, bytes long from that address; list: its property list.
    // Each property's place is learnt as an offset from model, and write() finds it at the same
    // offset from the address it is given. indent: as the tag handlers' write takes it.
    BlockWriter(const QString& tag, int indent, const PropertyList& list, const void* model,
                std::size_t bytes);

    // Whether the writer knows every property of the list; else the class's objects are written
    // through their property lists.
    bool usable() const { return known; }

    // Appends the block of an object of the model's class whose fields begin at fields.
    void write(const void* fields, const rtObjBase& object, QByteArray& out) const;

private:
    enum class Kind { Float, OptionalFloat, Vec, OptionalVec, Velocity, SharedName, Text };
    struct Step {
        Kind kind;
        std::size_t offset = 0;  // of the field in the object
        QByteArray open;         // the indent and <name>
        QByteArray close;        // </name> and the line feed
    };

    QByteArray head, tail;  // the tag lines
    std::vector<Step> steps;
    bool known = true;
};

// Appends text to out as UTF-8 with "&", "<" and ">" escaped, as the property lists write it.
void appendXmlText(std::string& out, QStringView text);
void appendXmlText(std::string& out, QLatin1String text);

}  // namespace Reader

#include "manager/GraphMLReader.h"

#include "app/UsableCpus.h"
#include "manager/CancellableDevice.h"
#include "manager/GraphMLBodyReader.h"
#include "manager/GraphMLChunkReader.h"
#include "manager/GzipDevice.h"
#include "manager/RegularFile.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QIODevice>
#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace Manager {

namespace {

// What an element on the open-element stack means to the reader, so that end tags are
// matched by position, not by name.
enum class Role : unsigned char { Other, DataEntry, KeyDeclaration, KeyDefault };

std::atomic<qint64> chunkBytesForAll{0};

} // namespace

void GraphMLReader::setChunkBytes(qint64 bytes)
{
    chunkBytesForAll.store(bytes, std::memory_order_relaxed);
}

qint64 GraphMLReader::getChunkBytes()
{
    return chunkBytesForAll.load(std::memory_order_relaxed);
}

GraphMLReader::GraphMLReader(const QString &nodeTypeKeyValue, const QString &edgeTypeKeyValue)
    : nodeTypeKey(nodeTypeKeyValue)
    , edgeTypeKey(edgeTypeKeyValue)
{}

GraphMLDocument GraphMLReader::takeDocument()
{
    GraphMLDocument taken = std::move(document);
    document = GraphMLDocument();
    return taken;
}

bool GraphMLReader::fail(const QString &reason)
{
    error = reason;
    document = GraphMLDocument();
    qDebug() << "[Manager::GraphMLReader::read] Not an acceptable GraphML document:" << reason;
    return false;
}

bool GraphMLReader::read(QIODevice *device)
{
    document = GraphMLDocument();
    error.clear();
    readChunked = false;
    if (!device)
        return fail(QStringLiteral("no input"));
    auto *file = qobject_cast<QFile *>(device);
    QString refusal;
    if (file && !file->isOpen() && !RegularFile::openForReading(file, &refusal))
        return fail(QStringLiteral("cannot open the input: ") + refusal);
    if (!device->isOpen() && !device->open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open the input: ") + device->errorString());
    if (!device->isReadable())
        return fail(QStringLiteral("the input is not readable"));

    // A gzip-compressed document is read through its uncompressed bytes, so every check
    // below measures the document itself.
    std::unique_ptr<GzipDevice> inflated;
    if (GzipDevice::isGzip(device)) {
        inflated = std::make_unique<GzipDevice>(device, MaxInflatedBytes);
        if (!inflated->open(QIODevice::ReadOnly))
            return fail(QStringLiteral("the compressed input cannot be read"));
        return readInOrder(inflated.get(), inflated.get());
    }

    // A big file is read into memory at once and its elements on several threads.
    const qint64 chunkBytes = getChunkBytes();
    const qint64 size = device->isSequential() ? 0 : device->size() - device->pos();
    if (size <= 0 || chunkBytes < 0 || (chunkBytes == 0 && size < MinParallelBytes))
        return readInOrder(device, nullptr);
    auto *view = dynamic_cast<CancellableDevice *>(device);
    // Taking the bytes in is quick beside reading them: the progress waits for the chunks.
    if (view)
        view->setBytesDone(0);
    QByteArray bytes = device->readAll();
    if (view && view->isCancelled()) {
        view->setBytesDone(-1);
        return fail(QStringLiteral("reading was cancelled"));
    }
    const bool chunked = readInChunks(bytes, chunkBytes, view);
    // Progress counts what was read from the device again.
    if (view)
        view->setBytesDone(-1);
    if (chunked)
        return true;
    if (view && view->isCancelled())
        return fail(QStringLiteral("reading was cancelled"));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return readInOrder(&buffer, nullptr);
}

bool GraphMLReader::readInChunks(const QByteArray &bytes, qint64 chunkBytes,
                                 CancellableDevice *view)
{
    const qint64 chunkSize =
        chunkBytes > 0 ? chunkBytes
                       : std::clamp<qint64>(bytes.size() / (4 * qint64(App::usableCpuCount())),
                                            MinChunkBytes, MaxChunkBytes);
    const GraphMLChunkReader::Plan plan = GraphMLChunkReader::plan(bytes, chunkSize);
    if (!plan.valid)
        return false;
    // The document around the body, read in order: the root, the keys, the graph element.
    QByteArray outer = GraphMLChunkReader::withoutBody(bytes, plan);
    QBuffer outerBuffer(&outer);
    outerBuffer.open(QIODevice::ReadOnly);
    GraphMLDocument read;
    {
        GraphMLReader outerReader(nodeTypeKey, edgeTypeKey);
        // Not a refusal yet: only the reading of the whole document in order names the
        // reason, with the place in the document.
        if (!outerReader.readInOrder(&outerBuffer, nullptr, true))
            return false;
        read = outerReader.takeDocument();
    }
    if (read.nodeItemCount != 0 || read.edgeItemCount != 0)
        return false;
    GraphMLChunkReader chunks(nodeTypeKey, edgeTypeKey);
    if (view) {
        chunks.setCancelCheck([view] { return view->isCancelled(); });
        // The progress follows the chunks read, counted from the document's start.
        const qsizetype before = plan.bodyStart;
        view->setBytesDone(before);
        chunks.setProgress([view, before](qint64 done) { view->setBytesDone(before + done); });
    }
    if (chunks.readBody(bytes, plan, &read) != GraphMLChunkReader::Outcome::Read)
        return false;
    document = std::move(read);
    readChunked = true;
    return true;
}

bool GraphMLReader::readInOrder(QIODevice *device, const GzipDevice *inflated, bool quiet)
{
    const auto refuse = [this, quiet](const QString &reason) {
        if (quiet) {
            document = GraphMLDocument();
            return false;
        }
        return fail(reason);
    };
    QXmlStreamReader xml(device);
    xml.setNamespaceProcessing(false);

    const QLatin1String graphmlName("graphml");
    const QLatin1String graphName("graph");
    const QLatin1String idAttr("id");
    const QLatin1String keyName("key");
    const QLatin1String defaultName("default");

    std::vector<Role> stack;
    stack.reserve(64);
    int depth = 0;
    bool rootSeen = false;
    int graphDepth = 0; // depth of the accepted graph element; 0 before it was seen
    bool graphOpen = false;
    GraphMLBodyReader body(nodeTypeKey, edgeTypeKey, &document);
    // Text of the default value of the key declaration being read is collected while set.
    bool inKeyDefault = false;

    // The stream reader asks a device for more as long as the device does not say it is at
    // its end; one that has nothing left and still says so would be asked forever.
    bool inputEnded = false;
    while (!inputEnded && !xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        switch (token) {
        case QXmlStreamReader::Invalid:
            // A device that can still deliver (a stream whose next chunk is on its way) gets
            // a second to do so; otherwise the document ends here, cut short.
            if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
                inputEnded = !(device->isSequential() && device->waitForReadyRead(MoreInputWaitMs)
                               && device->bytesAvailable() > 0);
            break;
        case QXmlStreamReader::DTD:
            // Qt bounds the expansion of each entity but not the number of references, so a
            // small entity referenced often enough still blows up: no entity declarations.
            if (!xml.entityDeclarations().isEmpty()
                || xml.text().contains(QLatin1String("<!ENTITY")))
                return refuse(QStringLiteral("the document declares entities"));
            break;
        case QXmlStreamReader::StartElement: {
            ++depth;
            if (depth > MaxDepth)
                return refuse(
                    QStringLiteral("elements are nested more than %1 levels deep").arg(MaxDepth));
            Role role = Role::Other;
            const QStringView qualifiedName = xml.qualifiedName();
            if (depth == 1) {
                if (qualifiedName != graphmlName)
                    return refuse(QStringLiteral("the root element is not named graphml"));
                rootSeen = true;
            } else if (depth == 2 && qualifiedName == keyName) {
                const QXmlStreamAttributes attributes = xml.attributes();
                Data::AttributeKey key;
                key.id = attributes.value(idAttr).toString();
                key.forWhat = attributes.value(QLatin1String("for")).toString();
                key.name = attributes.value(QLatin1String("attr.name")).toString();
                if (key.name.isEmpty())
                    key.name = key.id;
                key.type = attributes.value(QLatin1String("attr.type")).toString();
                if (key.type.isEmpty())
                    key.type = QStringLiteral("string");
                document.keys.append(key);
                role = Role::KeyDeclaration;
            } else if (depth == 3 && !stack.empty() && stack.back() == Role::KeyDeclaration
                       && qualifiedName == defaultName) {
                Data::AttributeKey &key = document.keys.last();
                key.hasDefault = true;
                inKeyDefault = true;
                role = Role::KeyDefault;
            } else if (graphDepth == 0) {
                if (qualifiedName == graphName) {
                    if (depth != 2)
                        return refuse(
                            QStringLiteral("the first graph element is not a child of the root"));
                    graphDepth = depth;
                    graphOpen = true;
                    const QXmlStreamAttributes attributes = xml.attributes();
                    document.graphName =
                        QStringLiteral("Graph ") + attributes.value(idAttr).toString();
                    document.directedByDefault =
                        attributes.value(QLatin1String("edgedefault")) == QLatin1String("directed");
                }
            } else if (graphOpen && body.startElement(xml, depth, graphDepth)) {
                role = Role::DataEntry;
            }
            stack.push_back(role);
            break;
        }
        case QXmlStreamReader::EndElement: {
            if (stack.empty())
                return refuse(QStringLiteral("unbalanced end tag"));
            const Role role = stack.back();
            stack.pop_back();
            if (role == Role::KeyDefault)
                inKeyDefault = false;
            if (!body.endElement(role == Role::DataEntry, depth))
                return refuse(QStringLiteral("nested data texts expand beyond bounds"));
            if (graphOpen && depth == graphDepth)
                graphOpen = false;
            --depth;
            break;
        }
        case QXmlStreamReader::Characters:
            if (!body.characters(xml) && inKeyDefault && !(xml.isWhitespace() && !xml.isCDATA()))
                document.keys.last().defaultValue += xml.text();
            break;
        default:
            // Comments, processing instructions and references to undeclared (external)
            // entities contribute nothing.
            break;
        }
    }
    if (inflated && !inflated->failure().isEmpty())
        return refuse(inflated->failure());
    if (xml.hasError()) {
        return refuse(QStringLiteral("not well-formed XML at line %1, column %2: %3")
                          .arg(xml.lineNumber())
                          .arg(xml.columnNumber())
                          .arg(xml.errorString()));
    }
    if (!rootSeen)
        return refuse(QStringLiteral("no root element"));
    if (graphDepth == 0)
        return refuse(QStringLiteral("no graph element"));

    const std::vector<int> keyOfUse = body.getKeyUses().resolve(document.keys);
    document.renumberKeys(keyOfUse);
    body.resolveEdges();
    return true;
}

} // namespace Manager

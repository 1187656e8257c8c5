/*
 * Connects a desktop client to an account through a browser page. start() stores a pairing under a
 * random secret and returns that secret with a short code, an approval link and its QR image.
 * handlePage() finds the pairing by its code, checks an email and password, and writes the user's
 * id into it. The client polls with the secret until that id is there, then receives a session,
 * and the pairing is removed. The map of pairings is the state these steps share, and ages are
 * measured with the clock function passed to the constructor.
 */
#include "pairingservice.h"

#include "authservice.h"
#include "httpserver.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <qrencode.h>
#include <sodium.h>
#include <zlib.h>

#include <algorithm>
#include <memory>

namespace tolvin::devserver {

namespace {

// No letters or digits that read alike (0/O, 1/I/L).
constexpr char kCodeAlphabet[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";

// These answers can carry a poll secret or session tokens, so no-store keeps them out of HTTP
// caches.
HttpResponse jsonAnswer(int status, const QJsonObject& body)
{
    HttpResponse response = HttpResponse::json(status, body);
    response.setHeader("Cache-Control", "no-store");
    return response;
}

HttpResponse errorAnswer(int status, const QString& error)
{
    return jsonAnswer(status, {{QStringLiteral("error"), error}});
}

// Appends one PNG chunk: length, four-letter type, data, CRC, with both numbers in big-endian
// order. The length counts the data alone, while the CRC covers type and data. The 13 bytes of
// IHDR thus give the length 00 00 00 0D and a chunk of 25 bytes.
void appendChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    const auto length = quint32(data.size());
    const char size[4] = {char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
    png.append(size, 4);
    QByteArray typed(type, 4);
    typed.append(data);
    png.append(typed);
    const auto crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size())));
    const char sum[4] = {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
    png.append(sum, 4);
}

} // namespace

PairingService::PairingService(AuthService& auth, QUrl webBase, qint64 ttlMs, std::function<qint64()> nowMs)
    : m_auth(auth)
    , m_webBase(std::move(webBase))
    , m_ttlMs(ttlMs)
    , m_nowMs(std::move(nowMs))
{
    // Repeated calls to sodium_init() are harmless, so this works whether or not main() ran first.
    // The random codes and secrets below depend on it.
    if (sodium_init() < 0)
        qFatal("libsodium cannot start");
}

// Draws the text as a greyscale PNG, or returns an empty array if encoding or compression fails. A
// symbol 21 modules wide becomes 29 with its border, so 174 pixels a side.
QByteArray PairingService::qrPng(const QByteArray& text)
{
    // Version 0 lets the library choose the symbol size, and the final 1 keeps upper and lower
    // case apart. The text is read as a C string, so it ends at the first zero byte.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> qr(
        QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!qr)
        return {};
    constexpr int kScale = 6;
    constexpr int kQuiet = 4; // modules of white border, as readers expect
    const int modules = qr->width + 2 * kQuiet;
    const int side = modules * kScale;

    // 8-bit greyscale rows, each led by filter type 0.
    QByteArray raw;
    // One extra byte per row holds the filter type: 175 * 174 bytes for a side of 174.
    raw.reserve((side + 1) * side);
    for (int y = 0; y < side; ++y) {
        raw.append('\0');
        // Maps a pixel back to its module: rows 0 to 5 give -4, row 24 gives 0. Values below 0 or
        // from qr->width up lie in the white border and must not index qr->data.
        const int my = y / kScale - kQuiet;
        for (int x = 0; x < side; ++x) {
            const int mx = x / kScale - kQuiet;
            const bool inside = mx >= 0 && my >= 0 && mx < qr->width && my < qr->width;
            // Only the lowest bit of a module byte is its colour; the others are the encoder's own
            // flags.
            const bool dark = inside && (qr->data[my * qr->width + mx] & 1);
            raw.append(dark ? '\0' : char(0xff));
        }
    }
    // compressBound() gives the worst case to allocate. compress2() then overwrites packedSize
    // with the real length, and the buffer is cut to it.
    uLongf packedSize = compressBound(uLong(raw.size()));
    QByteArray packed(qsizetype(packedSize), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.constData()),
                  uLong(raw.size()), Z_BEST_COMPRESSION)
        != Z_OK)
        return {};
    packed.truncate(qsizetype(packedSize));

    QByteArray header;
    // Width and height, equal because the image is square. With the five bytes after them they
    // make the 13 that IHDR must have.
    for (const quint32 value : {quint32(side), quint32(side)}) {
        const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
        header.append(bytes, 4);
    }
    header.append(char(8)); // bit depth
    header.append(char(0)); // greyscale
    header.append(3, '\0'); // compression, filter, interlace
    // The PNG signature comes before the chunks, and IHDR must be the first chunk and IEND the
    // last.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", {});
    return png;
}

// Path and method must both match, so a GET on the start path is answered with 404 too, not 405.
void PairingService::handleApi(HttpExchange& exchange)
{
    const HttpRequest& request = exchange.request();
    if (request.path == "/api/desktop/pair/start" && request.method == "POST")
        exchange.respond(start(request));
    else if (request.path == "/api/desktop/pair/poll" && request.method == "GET")
        exchange.respond(poll(request));
    else
        exchange.respond(errorAnswer(404, QStringLiteral("not_found")));
}

// With a lifetime of 300000 ms a pairing is live at an age of 299999 and expired at 300000.
bool PairingService::expired(const Pairing& pairing) const
{
    return m_nowMs() - pairing.createdMs >= m_ttlMs;
}

void PairingService::forgetStale()
{
    // Expired pairings still answer "expired" for a while, then are gone.
    const qint64 now = m_nowMs();
    // With a lifetime of 300 s, poll() says "expired" from 300 s on, and the entry can be dropped
    // from 600 s on. The sweep runs when start() is called, so an entry may stay longer.
    m_pairings.removeIf([&](const auto& entry) { return now - entry.value().createdMs >= 2 * m_ttlMs; });
}

// Makes a code of the form ABCD-EFGH and draws again while any stored pairing, expired ones
// included, has the same. findLiveByCode() returns the first match, so two pairings must not share
// a code.
QString PairingService::newCode() const
{
    for (;;) {
        QString code;
        for (int i = 0; i < 8; ++i) {
            if (i == 4)
                code.append(QLatin1Char('-'));
            // The - 1 leaves out the string's closing zero byte, giving an even pick among the 31
            // characters.
            code.append(QLatin1Char(kCodeAlphabet[randombytes_uniform(sizeof(kCodeAlphabet) - 1)]));
        }
        const bool taken = std::any_of(m_pairings.cbegin(), m_pairings.cend(),
                                       [&](const Pairing& pairing) { return pairing.code == code; });
        if (!taken)
            return code;
    }
}

// Forgives case and outer spaces but needs the dash: " abcd-efgh " matches ABCD-EFGH, "abcdefgh"
// does not. The pointer leads into m_pairings, so use it before entries are added or removed.
PairingService::Pairing* PairingService::findLiveByCode(const QString& code)
{
    const QString wanted = code.trimmed().toUpper();
    for (auto& pairing : m_pairings) {
        if (pairing.code == wanted && !expired(pairing))
            return &pairing;
    }
    return nullptr;
}

HttpResponse PairingService::start(const HttpRequest& request)
{
    forgetStale();
    QJsonParseError parseError{};
    const QJsonDocument body = QJsonDocument::fromJson(request.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !body.isObject())
        return errorAnswer(400, QStringLiteral("invalid_body"));
    // A missing label or one that is not a string reads as empty and gets the default below.
    // Trimming first keeps leading spaces from using up the 80 characters.
    QString label = body.object().value(QStringLiteral("device_label")).toString().trimmed().left(80);
    if (label.isEmpty())
        label = QStringLiteral("un ordenador");

    // 32 random bytes become 43 base64url characters, which can go into the poll query without
    // escaping.
    unsigned char secretBytes[32];
    randombytes_buf(secretBytes, sizeof secretBytes);
    const QString secret =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(secretBytes), sizeof secretBytes)
                                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // The approving user's id starts empty, which poll() reports as "pending".
    const Pairing pairing{newCode(), label, m_nowMs(), {}};
    m_pairings.insert(secret, pairing);

    QUrl approve = m_webBase;
    approve.setPath(QStringLiteral("/desktop/approve"));
    approve.setQuery(QUrlQuery{{QStringLiteral("code"), pairing.code}});
    const QByteArray approveUrl = approve.toEncoded();
    const QByteArray png = qrPng(approveUrl);
    // expires_in is in seconds, so 300000 ms is sent as 300.
    return jsonAnswer(200, {
                               {QStringLiteral("poll_secret"), secret},
                               {QStringLiteral("code"), pairing.code},
                               {QStringLiteral("approve_url"), QString::fromLatin1(approveUrl)},
                               {QStringLiteral("qr_data_url"),
                                QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64())},
                               {QStringLiteral("expires_in"), m_ttlMs / 1000},
                           });
}

HttpResponse PairingService::poll(const HttpRequest& request)
{
    const QString secret =
        QUrlQuery(QString::fromLatin1(request.rawQuery)).queryItemValue(QStringLiteral("secret"), QUrl::FullyDecoded);
    const auto found = m_pairings.find(secret);
    if (secret.isEmpty() || found == m_pairings.end())
        return errorAnswer(404, QStringLiteral("unknown_pairing"));
    // Expiry is tested before approval, so a pairing approved but not collected in time yields no
    // session.
    if (expired(*found))
        return jsonAnswer(200, {{QStringLiteral("status"), QStringLiteral("expired")}});
    if (found->approvedUserId.isEmpty())
        return jsonAnswer(200, {{QStringLiteral("status"), QStringLiteral("pending")}});

    // The session is handed out once; the pairing is spent.
    const QString userId = found->approvedUserId;
    // The user id was copied out because erase() ends the life of the entry. Another poll with
    // this secret gets unknown_pairing.
    m_pairings.erase(found);
    const QJsonObject session = m_auth.openSession(userId);
    return jsonAnswer(200, {
                               {QStringLiteral("status"), QStringLiteral("ready")},
                               {QStringLiteral("access_token"), session.value(QStringLiteral("access_token"))},
                               {QStringLiteral("refresh_token"), session.value(QStringLiteral("refresh_token"))},
                           });
}

// GET shows the sign-in form for a code and POST approves it. Each looks the code up afresh, since
// the pairing may expire or be collected between the two.
void PairingService::handlePage(HttpExchange& exchange)
{
    const HttpRequest& request = exchange.request();
    if (request.method == "GET") {
        const QString code =
            QUrlQuery(QString::fromLatin1(request.rawQuery)).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        const Pairing* pairing = findLiveByCode(code);
        if (!pairing) {
            exchange.respond(page(404, code, {}, QStringLiteral("El código no existe o ha caducado."), true));
            return;
        }
        exchange.respond(page(200, pairing->code, pairing->deviceLabel, {}, false));
        return;
    }
    if (request.method != "POST") {
        exchange.respond(page(405, {}, {}, QStringLiteral("Método no admitido."), true));
        return;
    }

    // A classic form post: application/x-www-form-urlencoded, '+' standing for a space.
    QByteArray form = request.body;
    // QUrlQuery leaves '+' as it is, so it is replaced here, before percent-decoding: "a+b"
    // becomes "a b", while a real plus, sent as "a%2Bb", still comes out as "a+b".
    form.replace('+', ' ');
    const QUrlQuery fields(QString::fromUtf8(form));
    const QString code = fields.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    const QString email = fields.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded);
    const QString password = fields.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
    Pairing* pairing = findLiveByCode(code);
    if (!pairing) {
        exchange.respond(page(404, code, {}, QStringLiteral("El código no existe o ha caducado."), true));
        return;
    }
    const AuthService::PasswordCheck check = m_auth.checkPassword(email, password);
    // An empty user id means the sign-in was refused. The pairing stays pending and the form comes
    // back with the same code for another try.
    if (check.userId.isEmpty()) {
        exchange.respond(page(400, pairing->code, pairing->deviceLabel,
                              QStringLiteral("No hemos podido entrar: %1").arg(check.message), false));
        return;
    }
    // Writes through the pointer into the stored pairing, where the next poll() finds the id.
    pairing->approvedUserId = check.userId;
    exchange.respond(page(200, pairing->code, pairing->deviceLabel,
                          QStringLiteral("Listo. Vuelve a Tolvin Agents en %1.").arg(pairing->deviceLabel), true));
}

// Builds the page for every outcome. With done set it has no form, which serves both a finished
// approval and a code that cannot be used.
HttpResponse PairingService::page(int status, const QString& code, const QString& deviceLabel, const QString& notice,
                                  bool done)
{
    QString html = QStringLiteral("<!doctype html><html lang=\"es\"><head><meta charset=\"utf-8\">"
                                  "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                                  "<title>Conectar Tolvin Agents</title><style>"
                                  "body{font-family:Inter,system-ui,sans-serif;max-width:24rem;margin:3rem auto;"
                                  "padding:0 1rem;color:#1c1c1e}label,input,button{display:block;width:100%;"
                                  "box-sizing:border-box}input{margin:.25rem 0 1rem;padding:.5rem}"
                                  "button{padding:.6rem}code{font-size:1.4rem}</style></head><body>"
                                  "<h1>Conectar Tolvin Agents</h1>");
    if (!code.isEmpty() && !done) {
        // The two-argument arg() fills both places in one pass, so a device label containing "%2"
        // is not itself replaced. Label and code come from requests and are escaped before they
        // enter the markup.
        html += QStringLiteral("<p>Entra con tu cuenta para conectar %1 con el código <code>%2</code>.</p>")
                    .arg(deviceLabel.toHtmlEscaped(), code.toHtmlEscaped());
    }
    if (!notice.isEmpty())
        html += QStringLiteral("<p role=\"status\">%1</p>").arg(notice.toHtmlEscaped());
    if (!done) {
        // The code travels in a hidden field, so the POST names the same pairing as the page that
        // was shown.
        html += QStringLiteral("<form method=\"post\" action=\"/desktop/approve\">"
                               "<input type=\"hidden\" name=\"code\" value=\"%1\">"
                               "<label>Correo electrónico<input type=\"email\" name=\"email\" required></label>"
                               "<label>Contraseña<input type=\"password\" name=\"password\" required></label>"
                               "<button type=\"submit\">Aprobar</button></form>")
                    .arg(code.toHtmlEscaped());
    }
    html += QStringLiteral("</body></html>");
    HttpResponse response;
    response.status = status;
    // The bytes must be UTF-8 to agree with the charset in both the meta tag and the Content-Type
    // header.
    response.body = html.toUtf8();
    response.setHeader("Content-Type", "text/html; charset=utf-8");
    response.setHeader("Cache-Control", "no-store");
    // Keeps browsers from showing this password form inside a frame of another page.
    response.setHeader("X-Frame-Options", "DENY");
    return response;
}

} // namespace tolvin::devserver

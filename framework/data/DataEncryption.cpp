/*
 * Encrypts and decrypts byte arrays with DES-CBC through OpenSSL's EVP calls. Both public
 * functions run the same routine and differ only in a direction flag. The routine takes the cipher
 * from one holder shared by the whole process and makes a fresh cipher context for each call. A
 * missing cipher or a failed OpenSSL step ends in nullopt.
 */
#include "framework/data/DataEncryption.h"

#include "platform/Diagnostics.h"

#include <QtDebug>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// OpenSSL 3 keeps DES in its legacy provider. Loading that provider into a library context
// of our own leaves the rest of the process (signing, TLS) on the default providers only.
class DesCbc {
public:
    DesCbc()
    {
        context_ = OSSL_LIB_CTX_new();
        if (context_) {
            legacy_ = OSSL_PROVIDER_load(context_, "legacy");
            // Loading a provider by hand switches off OpenSSL's automatic use of the default one,
            // so it has to be named as well.
            default_ = OSSL_PROVIDER_load(context_, "default");
        }
        if (legacy_ && default_)
            cipher_ = EVP_CIPHER_fetch(context_, "DES-CBC", nullptr);
        if (!cipher_)
            qCWarning(lcVocalyne, "DES-CBC is not available (OpenSSL's legacy provider could not be loaded)");
    }
    ~DesCbc()
    {
        // The cipher and the providers go before the library context they belong to. Freeing a
        // null cipher or context does nothing, so a half-finished constructor is covered too.
        EVP_CIPHER_free(cipher_);
        if (default_)
            OSSL_PROVIDER_unload(default_);
        if (legacy_)
            OSSL_PROVIDER_unload(legacy_);
        OSSL_LIB_CTX_free(context_);
    }
    // A copy would release the same handles a second time.
    DesCbc(const DesCbc&) = delete;
    DesCbc& operator=(const DesCbc&) = delete;

    const EVP_CIPHER* cipher() const { return cipher_; }

private:
    OSSL_LIB_CTX* context_ = nullptr;
    OSSL_PROVIDER* legacy_ = nullptr;
    OSSL_PROVIDER* default_ = nullptr;
    EVP_CIPHER* cipher_ = nullptr;
};

const EVP_CIPHER* desCbc()
{
    // Built once, on the first call. If loading fails, the null cipher stays for the life of the
    // process and the warning is logged once.
    static const DesCbc des;
    return des.cipher();
}

std::optional<QByteArray> runDes(const QByteArray& input, const QString& key, bool encrypt)
{
    const EVP_CIPHER* cipher = desCbc();
    if (!cipher)
        return std::nullopt;
    unsigned char keyBytes[8] = {};
    const QByteArray utf8 = key.toUtf8();
    // The key "abc" becomes 61 62 63 and five zero bytes. Whatever follows the eighth UTF-8 byte
    // has no effect, even if the cut falls inside a character.
    std::memcpy(keyBytes, utf8.constData(), size_t(std::min<qsizetype>(utf8.size(), 8)));
    const unsigned char iv[8] = {};

    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                          EVP_CIPHER_CTX_free);
    if (!context || EVP_CipherInit_ex2(context.get(), cipher, keyBytes, iv, encrypt ? 1 : 0, nullptr) != 1)
        return std::nullopt;

    // Padding adds 1 to 8 bytes: 5 bytes of input become 8, and 8 become 16.
    QByteArray output(input.size() + 8, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    int written = 0;
    int finalWritten = 0;
    // The final call appends after what the update wrote: the padded last block when encrypting,
    // or the last block with its padding checked and removed when decrypting.
    if (EVP_CipherUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char*>(input.constData()),
                         int(input.size()))
            != 1
        || EVP_CipherFinal_ex(context.get(), out + written, &finalWritten) != 1)
        return std::nullopt;
    output.resize(written + finalWritten);
    return output;
}

} // namespace

std::optional<QByteArray> encWithKey(const QByteArray& data, const QString& key)
{
    return runDes(data, key, true);
}

std::optional<QByteArray> decWithKey(const QByteArray& data, const QString& key)
{
    return runDes(data, key, false);
}

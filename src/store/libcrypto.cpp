/*
 * Supplies the table of OpenSSL functions in one of two ways, chosen at build time. With
 * VAREK_LIBCRYPTO_SONAME defined, the first call to libCrypto() opens the library and looks up
 * each function by name, and the outcome is kept for later calls. Otherwise the table holds the
 * addresses of the linked functions and is never null.
 */
#include "store/libcrypto.h"

#include "protocol/log.h"

#ifdef VAREK_LIBCRYPTO_SONAME
#include <QString>

#include <dlfcn.h>

#include <mutex>
#endif

namespace varek {

#ifdef VAREK_LIBCRYPTO_SONAME

namespace {

// `functions` may be partly filled when `ok` is false, so it is handed out only after `ok` has
// been checked. `error` is set exactly when loading failed.
struct Loaded {
    LibCrypto functions{};
    bool ok = false;
    QString error;
};

// The library by its versioned name (the ABI the headers describe); it
// stays loaded for the rest of the run.
Loaded load() {
    Loaded loaded;
    void* handle = dlopen(VAREK_LIBCRYPTO_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror() describes the latest failure and clears it, so it is read once, before any
        // other dl call.
        const char* why = dlerror();
        loaded.error = QStringLiteral("OpenSSL's library cannot be loaded (%1)")
                           .arg(why ? QString::fromLocal8Bit(why) : QStringLiteral(VAREK_LIBCRYPTO_SONAME));
        return loaded;
    }
    bool all = true;
    // The cast takes its type from the slot, so a new entry needs only its field and its name
    // here. Only the first missing name is reported, and a single one makes the whole table
    // unusable.
    auto resolve = [&](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, name));
        if (!slot && all) {
            all = false;
            loaded.error = QStringLiteral("OpenSSL's library has no %1").arg(QLatin1String(name));
        }
    };
    LibCrypto& f = loaded.functions;
    resolve(f.sha256, "EVP_sha256");
    resolve(f.aes128Cbc, "EVP_aes_128_cbc");
    resolve(f.cipherCtxNew, "EVP_CIPHER_CTX_new");
    resolve(f.cipherCtxFree, "EVP_CIPHER_CTX_free");
    resolve(f.cipherCtxSetPadding, "EVP_CIPHER_CTX_set_padding");
    resolve(f.cipherInit, "EVP_CipherInit_ex");
    resolve(f.cipherUpdate, "EVP_CipherUpdate");
    resolve(f.cipherFinal, "EVP_CipherFinal_ex");
    resolve(f.hmac, "HMAC");
    resolve(f.pbkdf2Hmac, "PKCS5_PBKDF2_HMAC");
    resolve(f.randBytes, "RAND_bytes");
    resolve(f.constantTimeCompare, "CRYPTO_memcmp");
    loaded.ok = all;
    return loaded;
}

// Threads arriving during the first call wait until it has finished. A failure is kept as well:
// loading is not tried again and the error is logged once.
const Loaded& loaded() {
    static std::once_flag once;
    static Loaded value;
    std::call_once(once, [] {
        value = load();
        if (!value.ok)
            logLine(QStringLiteral("ERROR: ") + value.error);
    });
    return value;
}

} // namespace

const LibCrypto* libCrypto() {
    return loaded().ok ? &loaded().functions : nullptr;
}

#else

const LibCrypto* libCrypto() {
    // The initialisers are matched by position, so they must stay in the order of the fields of
    // LibCrypto.
    static const LibCrypto linked{&::EVP_sha256,
                                  &::EVP_aes_128_cbc,
                                  &::EVP_CIPHER_CTX_new,
                                  &::EVP_CIPHER_CTX_free,
                                  &::EVP_CIPHER_CTX_set_padding,
                                  &::EVP_CipherInit_ex,
                                  &::EVP_CipherUpdate,
                                  &::EVP_CipherFinal_ex,
                                  &::HMAC,
                                  &::PKCS5_PBKDF2_HMAC,
                                  &::RAND_bytes,
                                  &::CRYPTO_memcmp};
    return &linked;
}

#endif

} // namespace varek

#pragma once
// OpenSSL's libcrypto, as the settings store uses it: the cipher, the MAC,
// the key derivation and random bytes.  On Linux the library is loaded at
// the first use (the first settings load or save, or the first key), so a
// program or command that never touches the settings file does not load
// it at start; elsewhere it is linked.

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace varek {

struct LibCrypto {
    decltype(&::EVP_sha256) sha256;
    decltype(&::EVP_aes_128_cbc) aes128Cbc;
    decltype(&::EVP_CIPHER_CTX_new) cipherCtxNew;
    decltype(&::EVP_CIPHER_CTX_free) cipherCtxFree;
    decltype(&::EVP_CIPHER_CTX_set_padding) cipherCtxSetPadding;
    decltype(&::EVP_CipherInit_ex) cipherInit;
    decltype(&::EVP_CipherUpdate) cipherUpdate;
    decltype(&::EVP_CipherFinal_ex) cipherFinal;
    decltype(&::HMAC) hmac;
    decltype(&::PKCS5_PBKDF2_HMAC) pbkdf2Hmac;
    decltype(&::RAND_bytes) randBytes;
    decltype(&::CRYPTO_memcmp) constantTimeCompare;
};

// The functions, loaded once; null when the library cannot be loaded (then
// one "ERROR: <reason>" line says why, and every encryption, decryption and
// key derivation fails).
const LibCrypto* libCrypto();

} // namespace varek

/* Stands in for OpenSSL's libcrypto under its versioned name, with none of
 * its functions. */
int varek_libcrypto_without_functions;

/* Sanitizer builds only: modules are never unloaded, so that a leak made
 * inside a library the GL loads and unloads at run time (the Mesa driver)
 * is still reported with its library's name at exit, and the leak
 * suppressions can name that library. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}

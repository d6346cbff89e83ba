// Links every core library; see CMakeLists.txt.
int main() {
    return 0;
}

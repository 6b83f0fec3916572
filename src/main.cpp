// Entry of the wd-cli plug-in executable.
int main() { return 0; }

module warn;

deprecated void old() {}
void main() { old(); }

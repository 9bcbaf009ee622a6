// Linked with every object of one logic library and nothing but what that
// library declares: a logic library that reaches for a widget does not link.
int main() {
  return 0;
}

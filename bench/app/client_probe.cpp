// The client exactly as `sonvela` starts it, with the first-paint probe.
#include "app/client_parts.h"

int main(int argc, char** argv) {
  return sonvela::app::run_client(argc, argv, sonvela::app::client_parts());
}

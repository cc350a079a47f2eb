// Filled in with the session module.

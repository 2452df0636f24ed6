#pragma once
// The descriptors the server may hold: raised to the system's hard limit at start, and the
// connection cap that keeps every connection (its socket and database files) below it.

// Raises the soft limit of open descriptors to the hard limit; returns the limit in force.
long raiseDescriptorLimit();

// The default connection cap for a descriptor limit: what is left after the server's own
// descriptors, divided by what one connection may hold.
int defaultMaxConnections(long descriptorLimit);

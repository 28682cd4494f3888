package brisen.client.ovcontrol;

import brisen.client.ovjavaclient.Coding;

/** What names a server object for the client: a key global ID or a temporary one. */
public interface GlobalID extends Coding {
}

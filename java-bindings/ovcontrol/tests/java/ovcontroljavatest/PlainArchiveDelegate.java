package ovcontroljavatest;

/**
 * A delegate of archivers and unarchivers written as a plain Java class
 * (no KSObject): it crosses as a proxy that only the setter's row keeps.
 * It counts what it is asked and answers fixed references.
 */
public class PlainArchiveDelegate {
    public int asked;

    public Object referenceToEncodeForObject(Object archiver, Object object) {
        ++asked;
        return "reference";
    }

    public Object unarchiverObjectForReference(Object unarchiver, Object reference) {
        ++asked;
        return "object";
    }
}

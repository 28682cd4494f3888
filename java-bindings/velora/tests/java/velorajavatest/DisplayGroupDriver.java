package velorajavatest;

import brisen.amberlin.keelson.KSArray;
import brisen.amberlin.ovcontrol.OVDataSource;
import brisen.amberlin.velora.VLDisplayGroup;
import drivercases.DriverCases;

/**
 * The Java driver of the display group's natives over a database data
 * source of 25 departments (the test program made it). Answers
 * "N passed, M failed" and a line per failure.
 */
public final class DisplayGroupDriver extends DriverCases {
    private DisplayGroupDriver() {
    }

    /** A delegate that stops every fetch and every selection change, and counts what it was asked. */
    public static final class Refusing {
        public int fetches;
        public int selections;

        public boolean displayGroupShouldFetch(Object group) {
            fetches++;
            return false;
        }

        public boolean displayGroupShouldChangeSelectionToIndexes(Object group, Object indexes) {
            selections++;
            return false;
        }
    }

    /** A delegate without displayGroupShouldFetch, told of each fetch. */
    public static final class Counting {
        public int fetched;
        public int lastCount = -1;

        public void displayGroupDidFetchObjects(Object group, Object objects) {
            fetched++;
            lastCount = ((KSArray) objects).count();
        }
    }

    private static int count(Object array) {
        return ((KSArray) array).count();
    }

    private static Object at(Object array, int index) {
        return ((KSArray) array).objectAtIndex(index);
    }

    /** A new group over the data source, fetched. */
    private static VLDisplayGroup fetched(Object dataSource, int perBatch) throws Failure {
        VLDisplayGroup group = new VLDisplayGroup();
        group.setNumberOfObjectsPerBatch(perBatch);
        group.setDataSource(dataSource);
        group.fetch();
        equal(25, count(group.allObjects()), "the departments fetched");
        return group;
    }

    // One batch shown: the batch index given, the current index, the first
    // and last displayed (counted from 1) and how many are displayed.
    private static final int[][] BATCHES = {
        {1, 1, 1, 10, 10},
        {2, 2, 11, 20, 10},
        {3, 3, 21, 25, 5},
    };

    public static String runDisplayGroup(Object dataSource) {
        DisplayGroupDriver driver = new DisplayGroupDriver();
        driver.run("25 objects in batches of 10 make three batches", () -> {
            VLDisplayGroup group = fetched(dataSource, 10);
            equal(10, group.numberOfObjectsPerBatch(), "numberOfObjectsPerBatch");
            equal(3, group.batchCount(), "batchCount");
            check(group.hasMultipleBatches(), "hasMultipleBatches");
            for (int[] batch : BATCHES) {
                group.setCurrentBatchIndex(batch[0]);
                String shown = "batch " + batch[0] + ": ";
                equal(batch[1], group.currentBatchIndex(), shown + "currentBatchIndex");
                equal(batch[2], group.indexOfFirstDisplayedObject(), shown + "indexOfFirstDisplayedObject");
                equal(batch[3], group.indexOfLastDisplayedObject(), shown + "indexOfLastDisplayedObject");
                equal(batch[4], count(group.displayedObjects()), shown + "displayed");
            }
            group.setCurrentBatchIndex(1);
            group.displayNextBatch();
            equal(2, group.currentBatchIndex(), "after displayNextBatch");
            group.displayPreviousBatch();
            equal(1, group.currentBatchIndex(), "after displayPreviousBatch");
        });
        driver.run("a batch size of -1 passes the same 32 bits", () -> {
            VLDisplayGroup group = fetched(dataSource, -1);
            // The runtime's largest unsigned size: every object in one batch.
            equal(-1, group.numberOfObjectsPerBatch(), "numberOfObjectsPerBatch");
            equal(1, group.batchCount(), "batchCount");
            check(!group.hasMultipleBatches(), "hasMultipleBatches");
            equal(25, group.indexOfLastDisplayedObject(), "indexOfLastDisplayedObject");
        });
        driver.run("insertNewObjectAtIndex answers the new object, insertObjectAtIndex inserts the one given", () -> {
            VLDisplayGroup group = fetched(dataSource, 0);
            Object made = group.insertNewObjectAtIndex(0);
            check(made != null, "insertNewObjectAtIndex answered null");
            equal(26, count(group.allObjects()), "after insertNewObjectAtIndex");
            check(at(group.allObjects(), 0) == made, "the new object is first");
            Object given = ((OVDataSource) dataSource).createObject();
            check(given != null, "the data source made no object");
            group.insertObjectAtIndex(given, 1);
            equal(27, count(group.allObjects()), "after insertObjectAtIndex");
            check(at(group.allObjects(), 1) == given, "the given object is second");
        });
        driver.run("the selection operations answer their booleans", () -> {
            VLDisplayGroup group = fetched(dataSource, 0);
            Object third = at(group.displayedObjects(), 2);
            equal(true, group.selectObject(third), "selectObject");
            check(group.selectedObject() == third, "the selected object");
            equal(true, group.clearSelection(), "clearSelection");
            equal(null, group.selectedObject(), "after clearSelection");
            equal(true, group.setSelectionIndexes(array(1)), "setSelectionIndexes");
            check(group.selectedObject() == at(group.displayedObjects(), 1), "the object at index 1 selected");
            // A delegate that refuses every change: the runtime's NO arrives as false.
            Refusing refusing = new Refusing();
            group.setDelegate(refusing);
            check(group.delegate() == refusing, "the delegate answered is the Java object set");
            equal(false, group.selectObject(third), "selectObject refused");
            equal(false, group.clearSelection(), "clearSelection refused");
            equal(2, refusing.selections, "the delegate was asked");
            group.setDelegate(null);
            equal(null, group.delegate(), "the delegate after null");
        });
        driver.run("selectObjectsIdenticalToAndSelectFirstOnNoMatch passes its flag", () -> {
            VLDisplayGroup group = fetched(dataSource, 0);
            Object stranger = ((OVDataSource) dataSource).createObject();
            equal(true, group.selectObjectsIdenticalToAndSelectFirstOnNoMatch(array(stranger), true), "with true");
            check(group.selectedObject() == at(group.displayedObjects(), 0), "no match and true selects the first");
            group.clearSelection();
            equal(true, group.selectObjectsIdenticalToAndSelectFirstOnNoMatch(array(stranger), false), "with false");
            equal(null, group.selectedObject(), "no match and false selects nothing");
            Object fifth = at(group.displayedObjects(), 4);
            equal(true, group.selectObjectsIdenticalTo(array(fifth)), "selectObjectsIdenticalTo");
            check(group.selectedObject() == fifth, "the very object selected");
        });
        driver.run("a delegate answering false to displayGroupShouldFetch stops the fetch", () -> {
            VLDisplayGroup group = new VLDisplayGroup();
            group.setDataSource(dataSource);
            Refusing refusing = new Refusing();
            group.setDelegate(refusing);
            // Only the group holds the delegate's proxy between the calls.
            System.gc();
            group.fetch();
            equal(1, refusing.fetches, "the delegate was asked");
            equal(0, count(group.allObjects()), "objects after a refused fetch");
            group.setDelegate(null);
        });
        driver.run("a delegate without displayGroupShouldFetch lets the fetch go on and is told once", () -> {
            VLDisplayGroup group = new VLDisplayGroup();
            group.setDataSource(dataSource);
            Counting counting = new Counting();
            group.setDelegate(counting);
            group.fetch();
            equal(25, count(group.allObjects()), "objects fetched");
            equal(1, counting.fetched, "displayGroupDidFetchObjects told");
            equal(25, counting.lastCount, "the objects it was told of");
            group.setDelegate(null);
        });
        return driver.answer();
    }
}

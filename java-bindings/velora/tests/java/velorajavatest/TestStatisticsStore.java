package velorajavatest;

import brisen.amberlin.velora.VLSession;
import brisen.amberlin.velora.VLStatisticsStore;

/** A store whose two-argument validateLogin lets "java" in and counts its calls. */
public class TestStatisticsStore extends VLStatisticsStore {
    public int asked;

    @Override
    public boolean validateLogin(String password, VLSession session) {
        asked++;
        return "java".equals(password);
    }
}
